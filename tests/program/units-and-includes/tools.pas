unit Tools;
interface
{$I tooldecl.inc}
implementation
procedure Tool(N: Integer); begin end;
end.
