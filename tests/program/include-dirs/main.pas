program Dirs;
{$I sub/local.inc}
{$I shared.inc}
begin end.
