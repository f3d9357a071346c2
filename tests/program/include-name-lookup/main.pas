program Names;
{$I defs.inc}
{$I Other.inc}
{$I third.inc}
begin end.
