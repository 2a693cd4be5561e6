// Concatenation, comparison and conversion of text.
echo("a" @ "b" @ 1 @ 2.5);
echo("a" SPC "b" TAB "c");
echo("line1" NL "line2");
echo(1 + 2 @ 3);
echo("abc" $= "ABC");
echo("abc" !$= "abd");
echo("" $= "");
echo("10" == 10.0);
echo("abc" == 0);
echo(2 < 10);
echo("2" < "10");
echo(strlen("hello" @ "world"));
%s = "x";
for (%i = 0; %i < 5; %i++)
   %s = %s @ %i;
echo(%s);
%long = "";
for (%i = 0; %i < 200; %i++)
   %long = %long @ "0123456789";
echo(strlen(%long) SPC getSubStr(%long, 1995, 5));
echo("esc\ttab" @ "\x41" @ "\\");
echo(1 == 1 @ "");
