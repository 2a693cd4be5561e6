// Statement shapes the interpreter runs as one step: constants with variables, steps by a constant,
// two variables compared in a loop test, a float cut to an integer for "%".
function countDown(%from, %to)
{
   %seen = "";
   for (%i = %from; %i > %to; %i--)
      %seen = %seen SPC %i;
   return %seen;
}
echo(countDown(5, 1) @ "|" @ countDown(1, 5) @ "|");

function mixed(%n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i += 2)
   {
      %s = (%s + %i * 3) % 7;
      %w = (%w - %s * 2.5) % 5;
      %t = %i / 4 - %s;
      %u = %i - 0.5;
      %v = %i + 1.25;
      %i -= 1;
   }
   return %s SPC %t SPC %u SPC %v SPC %i SPC %w;
}
echo(mixed(9));

// Globals, fractions, and every comparison between two variables, taken and not taken.
$low = 1.5;
$high = 2.5;
%out = "";
for (%k = 0; %k < 2; %k++)
{
   if ($low == $high) %out = %out @ "eq";
   if ($low != $high) %out = %out @ "ne";
   if ($low < $high) %out = %out @ "lt";
   if ($low <= $high) %out = %out @ "le";
   if ($low > $high) %out = %out @ "gt";
   if ($low >= $high) %out = %out @ "ge";
   %out = %out @ ";";
   $low = $high;
}
echo(%out);

// NaN counts as equal and as less: the loop test sees it that way too.
function nanLoop()
{
   %nan = "nan";
   %n = 0;
   for (%x = 0; %x < %nan && %n < 3; %n++) {}
   %m = 0;
   while (%nan == %m && %m < 2) %m++;
   return %n SPC %m;
}
echo(nanLoop());

// Unset variables read as 0; the modulo by zero and by -1 give 0; large values truncate.
function edges()
{
   %a = %missing * 4;
   %b = (%big + 3000000000.7) % 1000;
   %c = (%x + 5.9) % 0;
   %d = (%y + 7.2) % -1;
   %unset++;
   return %a SPC %b SPC %c SPC %d SPC %unset;
}
echo(edges());

// A step used as a continue target.
function skip(%n)
{
   %s = "";
   for (%i = 0; %i < %n; %i++)
   {
      if (%i % 2)
         continue;
      %s = %s @ %i;
   }
   return %s;
}
echo(skip(7));

// A variable against a constant, every comparison both ways, NaN among the values.
function againstConstant(%v)
{
   %r = "";
   if (%v == 2) %r = %r @ "eq";
   if (%v != 2) %r = %r @ "ne";
   if (%v < 2) %r = %r @ "lt";
   if (%v <= 2) %r = %r @ "le";
   if (%v > 2) %r = %r @ "gt";
   if (%v >= 2) %r = %r @ "ge";
   while (%v < 2.5 && %w++ < 2) %r = %r @ "w";
   return %r;
}
echo(againstConstant(1) SPC againstConstant(2) SPC againstConstant(3) SPC againstConstant("nan") SPC againstConstant(""));

// Variables as call arguments: numbers pass as the same texts, texts as they are (never read as
// numbers), unset ones as "", to script functions, natives and methods, in the trace too; a callee
// changing its parameter leaves the caller's variable alone.
function show(%a, %b, %c) { %a = %a @ "!"; return %a SPC %b SPC %c; }
function ArgThing::name(%this, %x) { return %this SPC %x; }
new ScriptObject(ArgObj) { class = "ArgThing"; };
function argVars()
{
   %int = 41 + 1;
   %whole = 2.0 * 3;
   %frac = 0.1 * 3;
   %big = 1000000 * 3;
   %text = "007";
   %spaced = "a b";
   %r = show(%int, %whole, %frac) @ "|" @ show(%text, %spaced, %unset) @ "|" @ show(%big) @ "|" @ %int SPC %text;
   %r = %r @ "|" @ strlen(%text) SPC getWord(%spaced, %int - 41) SPC strlen(%unset) SPC strlen(%int);
   %o = ArgObj;
   %id = ArgObj.getId();
   %r = %r @ "|" @ %o.name(%text) SPC (%id.name(%int) $= (%id SPC 42));
   trace(true);
   show(%text, %int, %frac);
   %o.name(%whole);
   trace(false);
   return %r;
}
echo(argVars());

// Returns of a variable, an integer and a float, as the same texts; a variable as first argument.
function retVar(%v) { %w = %v; return %w; }
function retUnset() { return %never; }
function retInt(%v) { return %v % 7 - 10; }
function retFlt(%v) { return %v / 4; }
function firstArg(%v) { return strlen(%v) SPC retVar(%v) SPC getWordCount(%v); }
echo(retVar(5) SPC retVar("07") SPC retVar(0.5) SPC "[" @ retUnset() @ "]" SPC retInt(3) SPC retFlt(3) SPC retFlt(8) SPC firstArg("a b c"));

// Remainders stored at once: by zero, minus one and negatives, of fractions, NaN and texts, into a
// new local, a global and an element; a constant divisor with a variable.
function remainders(%x)
{
   %nan = "nan";
   %a = (%x * 2.5) % 7;
   %b = (%x - 20) % 3;
   %c = %x % 0;
   %d = (%x + 0.5) % -1;
   %e = %nan % 5;
   %f = ("12abc" @ "") % 5;
   $Fused::g = (%x * -1) % 4;
   %fresh[1] = (%x * 1) % 6;
   %h = %x % 4;
   %i = %undefinedLocal % 4;
   %j = %x % 9999999999;
   return %a SPC %b SPC %c SPC %d SPC %e SPC %f SPC $Fused::g SPC %fresh1 SPC %h SPC %i SPC %j;
}
echo(remainders(11) @ "|" @ remainders(-3.75));

// A variable's operation and its remainder stored at once: the same variable and another, each
// operation, by zero and minus one, a text operand, an empty one, a global.
function runningRemainders(%x)
{
   %s = 7;
   for (%i = 0; %i < 5; %i++)
      %s = (%s + %i * 3) % 11;
   %a = 0;
   %a = (%x - 20) % 3;
   %b = 0;
   %b = (%x * 2.5) % 7;
   %c = 0;
   %c = (%x / 4) % 2;
   %d = 0;
   %d = (%x + 1) % 0;
   %e = 0;
   %e = (%x + 1) % -1;
   %t = "12abc";
   %f = 0;
   %f = (%t + 1) % 5;
   %g = 0;
   %g = (%unsetHere + 2) % 5;
   $Fused::r = 1;
   $Fused::r = ($Fused::r + %x) % 4;
   return %s SPC %a SPC %b SPC %c SPC %d SPC %e SPC %f SPC %g SPC $Fused::r;
}
echo(runningRemainders(11) @ "|" @ runningRemainders(-3.75));

// A field through an id a local holds as the left operand of each float operation, and integers
// written to fields through the local: texts, huge and negative numbers, the empty text and a name
// for the local, a field never set.
function fieldOperations(%o)
{
   %a = %o.x + 1;
   %b = %o.x - 1;
   %c = %o.x * 2;
   %d = %o.x / 4;
   %e = 10 - %o.x;
   %o.y = 5;
   %o.z = %o.x | 0;
   %o.w = -7;
   %o.v = 2147483647;
   return %a SPC %b SPC %c SPC %d SPC %e SPC %o.y SPC %o.z SPC %o.w SPC %o.v SPC %o.nope + 1;
}
%fieldOps = new ScriptObject(FieldOps) { x = 3; };
%fieldOpsLine = fieldOperations(%fieldOps.getId());
for (%k = 0; %k < 3; %k++)
{
   %fieldOps.x = getWord("abc 1e10 -0", %k);
   %fieldOpsLine = %fieldOpsLine @ "|" @ fieldOperations(%fieldOps.getId());
}
%fieldOps.x = 8;
echo(%fieldOpsLine @ "|" @ fieldOperations("") @ "|" @ fieldOperations("FieldOps") SPC %fieldOps.y SPC %fieldOps.w);
%fieldOps.delete();
