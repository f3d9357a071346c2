program One;
uses Shared;
begin Hello end.
