program Shapes;
{ Areas of a few shapes, with a unit and an include file. }
uses Crt, Geometry;
{$I sizes.inc}
var
  Total: Real;
begin
  Total := Square(Side) + Circle(Radius);
  WriteLn('Total area: ', Total:0:2);
end.
