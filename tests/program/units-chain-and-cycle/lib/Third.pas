unit Third;
interface
uses Second, First, System;
implementation
end.
