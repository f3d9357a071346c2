unit Stock;
interface
function Items: Integer;
implementation
function Items: Integer; begin Items := 3 end;
end.
