program Demo; (* header *)
var Count, count2: Integer; { two }
begin Count := Count + count2; Show(COUNT) end.
