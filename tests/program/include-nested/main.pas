program Nested;
{$I+} {$i-} {$IFDEF X} {$ENDIF}
var Top: Integer;
{$I first.inc}
begin
  Top := Second; (*$I third*) Top := 2;
end.
