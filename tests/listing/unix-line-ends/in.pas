unit U;
interface
procedure P(A: Word);
implementation
{ open
 comment } procedure P; begin A := A shr 1 end;
end.
