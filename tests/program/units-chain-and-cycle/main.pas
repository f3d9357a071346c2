program Chain;
uses First, Missing;
begin Go end.
