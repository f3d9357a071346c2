program Deep;
{$I level1.inc}
