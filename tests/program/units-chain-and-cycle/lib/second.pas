unit Second;
interface
uses First;
procedure Back;
implementation
procedure Back; begin end;
end.
