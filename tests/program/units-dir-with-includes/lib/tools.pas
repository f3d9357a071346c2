unit Tools;
interface
{$I tools.inc}
implementation
procedure Run; begin end;
end.
