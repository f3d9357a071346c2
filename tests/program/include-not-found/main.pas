program Lost;
{$I here.inc}
