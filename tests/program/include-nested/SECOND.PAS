function Second: Integer; begin Second := 2 end;
{ a comment left open at the end
