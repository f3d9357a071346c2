program Both;
uses Tools;
{$I consts.inc}
begin Tool(Limit) end.
