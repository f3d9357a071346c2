program Cycle;
{$I a.inc}
