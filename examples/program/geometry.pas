unit Geometry;

interface

function Square(Side: Real): Real;
function Circle(Radius: Real): Real;

implementation

function Square(Side: Real): Real;
begin
  Square := Side * Side;
end;

function Circle(Radius: Real): Real;
begin
  Circle := Pi * Radius * Radius;
end;

end.
