// Numbers and their text forms.
echo(1 + 2);
echo(10 / 4);
echo(2 * 3 - 1);
echo(1 - 2 - 3);
echo(7 % 3 SPC -7 % 3 SPC 7 % 0);
echo(1 / 0);
echo(-1 / 0);
echo(0.1 + 0.2);
echo(1e20 * 10);
echo(1 / 3);
echo(100000 * 100000);
echo(2147483647 + 1);
echo((6 & 3) SPC (6 | 3) SPC (6 ^ 3) SPC ~5);
echo(6 & 3 SPC 6);
echo(1 << 4 SPC -16 >> 2);
echo(!0 SPC !1 SPC !"0.0" SPC !"x");
echo("12abc" + 1);
echo(" 7" * 2);
echo("" + 5);
echo(-"3.5");
%i = 7;
%i++;
%i += 10;
%i -= 3;
%i *= 2;
%i /= 4;
echo(%i);
%m = 17;
%m %= 5;
%m <<= 3;
%m |= 1;
echo(%m);
%f = 2.5;
%f++;
echo(%f);
echo(3.0 SPC 3.25 SPC 1000000 SPC 1234567.0 SPC 0.000001);
// An integer variable read as a number is its 32-bit float: exact up to 2^24, rounded past it.
function integerReads()
{
   %list = "";
   for (%i = 0; %i < 6; %i++)
   {
      %n = (16777214 + %i) | 0;
      %m = -%n | 0;
      %list = %list SPC (%n - 16777216) @ "/" @ (%m + 16777216) @ "/" @ %n % 7;
   }
   return %list;
}
echo(integerReads());
// "*" before an operand gives the operand's value (it compiled to nothing, and the code was refused).
%t = 6;
echo(*%t SPC 2 * *%t SPC *"7" + 1 SPC -*%t SPC "[" @ *%t @ "]");
// A float variable read as an integer: truncated toward zero, held at the ends of the 32-bit range,
// and read anew after every float stored into it (locals and globals alike).
function floatReads()
{
   %list = "";
   %values = "2.75 -2.75 0.5 -0.5 3e9 -3e9 16777217.5 1e40";
   for (%k = 0; %k < getWordCount(%values); %k++)
   {
      %f = getWord(%values, %k) * 1;
      %list = %list SPC (%f | 0) @ "/" @ (%f % 1000) @ "/" @ %f;
   }
   %f = 0;
   for (%i = 0; %i < 3; %i++)
   {
      %f += 1.5;
      %list = %list SPC (%f | 0) @ "/" @ (%f << 1) @ "/" @ (%i ^ 1);
   }
   %n = 0 / 0;
   %list = %list SPC (%n | 0);
   %f = 7.9;
   %f = "12.5";
   %list = %list SPC (%f | 0);
   return %list;
}
echo(floatReads());
$floatRead = 2.5;
$floatRead++;
echo(($floatRead | 0) SPC ($floatRead * 2 | 0));
$floatRead -= 0.75;
echo(($floatRead | 0) SPC $floatRead);

// A variable holding a text of 256 bytes or more reads as 0 through its numbers, a local, a global
// and an array element alike; the same text computed, not stored, is still read.
%long = "7";
for (%k = 0; %k < 299; %k++)
   %long = %long @ " ";
$long = %long;
$long[2] = getSubStr(%long, 0, 256);
%short = getSubStr(%long, 0, 255);
echo("long " @ strlen(%long) SPC %long + 1 SPC $long * 2 SPC $long[2] - 1 SPC (%long == 0) SPC %short + 1 SPC
     (%long @ "") + 1);
