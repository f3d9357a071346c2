program Two;
uses Shared, Crt;
begin Hello; Hello end.
