unit First;
interface
uses Second;
procedure Go;
implementation
uses Third, Chain;
procedure Go; begin Back end;
end.
