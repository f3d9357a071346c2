program Dirs;
uses Tools;
{$I second.inc}
begin Run end.
