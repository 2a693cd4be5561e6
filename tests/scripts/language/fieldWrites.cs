// Field reads and writes through an object a local variable gives, the way a function body names it:
// every way of giving the object against every kind of value written, then read back.
function writeAll(%o, %tag)
{
   %o.i = 41;
   %o.i++;
   %o.n = -7;
   %o.x = 2.5;
   %o.w = 3.0;
   %o.s = "text" SPC %tag;
   %o.e = "";
   %x = %o.c = 5 * 3;
   %y = %o.d = 0.25 + 1;
   %o.j = %o.i * 2 + %o.c;
   %o.self = %o;
   return %x SPC %y SPC strlen(%o.s) SPC strlen(%o.self) - strlen(%o) SPC %o.self.getId() - %o.getId();
}
function readAll(%o)
{
   return %o.i SPC %o.n SPC %o.x SPC %o.w SPC %o.s SPC %o.e @ "|" SPC %o.c SPC %o.d SPC %o.j SPC (%o.x + %o.i) SPC (%o.i | 0);
}

new ScriptObject(Given);
new ScriptObject("Given With Spaces");
%gone = new ScriptObject();
%gone.delete();
$f = 1.0 * Given.getId();

// What a local holds as the object: its id as a number, its id as a float, its id's text, its name,
// a name with spaces, an id's text with a space, a deleted object's id, a negative number, nothing.
%given[0] = Given.getId();
%given[1] = $f;
%given[2] = "" @ Given.getId();
%given[3] = "Given";
%given[4] = "Given With Spaces";
%given[5] = Given.getId() @ " ";
%given[6] = %gone;
%given[7] = -1;
%given[8] = "";
for (%k = 0; %k < 9; %k++)
{
   Given.delete();
   new ScriptObject(Given);
   if (%k == 1)
      $f = 1.0 * Given.getId();
   %given[0] = Given.getId();
   %given[2] = "" @ Given.getId();
   %given[5] = Given.getId() @ " ";
   "Given With Spaces".delete();
   new ScriptObject("Given With Spaces");
   %o = %k == 1 ? $f : %given[%k];
   %made = writeAll(%o, %k);
   echo(%k SPC %made SPC "[" @ readAll(%o) @ "]" SPC "[" @ readAll(Given) @ "]" SPC "[" @
        readAll("Given With Spaces") @ "]");
}

// The object chosen by a test: the second branch jumps into the middle of a run of steps the
// interpreter takes as one.
function pick(%c, %a, %b)
{
   return (%c ? %a : %b).i SPC (%c ? %a : %b).s;
}
%first = new ScriptObject() { i = 1; s = "first"; };
%second = new ScriptObject() { i = 2; s = "second"; };
echo(pick(1, %first, %second) SPC pick(0, %first, %second) SPC pick(0, %first, 0) @ "|");

// A local set to the object only inside a loop, read before and after; a local holding an id changed
// to a name and back between writes of one site.
function mixed(%a, %name)
{
   %out = %o.i @ "|";
   for (%k = 0; %k < 4; %k++)
   {
      %o = %k % 2 ? %name : %a;
      %o.i = %k;
      %out = %out SPC %o.i SPC %a.i SPC %name.i;
   }
   return %out;
}
echo(mixed(%first, "Given"));

// The assignment's value is the text written, whatever the field keeps.
function chained(%o)
{
   %o.class = "FieldWritesClass";
   %v = %o.class = "fieldwritesclass";
   %w = %o.i = %o.i = 7;
   return %v SPC %o.class SPC %w SPC %o.i;
}
echo(chained(%second));

// Integers written over existing fields, then read as text, as numbers and appended to; values
// kept longer than an integer's text before; the extremes; chained and read through the assignment.
function integers(%o)
{
   %o.a = "a text longer than any integer's text, kept in a block of its own";
   %o.b = 1;
   %o.c = 1;
   %o.m = 1;
   %out = "";
   for (%k = 0; %k < 2; %k++)
   {
      %o.a = 12345 * (%k + 1);
      %o.b = (-2147483647 - %k) | 0;
      %o.c = (2147483647 - %k) | (1 << (31 * %k));
      %o.m = -%k | 0;
      %out = %out SPC %o.a SPC %o.a + 0.5 SPC %o.a @ "x" SPC strlen(%o.a) SPC %o.b SPC %o.b * 1.0 SPC
             %o.c SPC %o.c + 1 SPC %o.m SPC %o.m @ "" SPC (%o.m == 0);
      %o.a = %o.a @ "5";
      %out = %out SPC %o.a SPC %o.a + 1;
   }
   %x = %o.f = %o.g = 40 + 2;
   %y = %o.f = -%x | 0;
   return %out SPC %x SPC %o.f SPC %o.g SPC %y SPC (%o.f = 7) SPC %o.f;
}
echo(integers(%second));
%first.delete();
%second.delete();
Given.delete();
"Given With Spaces".delete();
