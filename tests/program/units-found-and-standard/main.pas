program Shop;
uses Crt, Stock, Dos;
var Count: Integer;
begin
  Count := Items; ClrScr;
end.
