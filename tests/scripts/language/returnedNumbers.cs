// Results of script functions read by the caller's next step: as a number (`f() + x`), added and
// returned again (`return f() + x;`), stored into a variable (`%v = f();`), or as text. Each is
// given every kind of result: integers, whole and fractional floats, huge numbers, NaN and
// infinities, texts that read as numbers or not, empty results, and a function that returns nothing.

function give(%v) { return %v; }
function giveInt(%v) { return %v | 0; }
function giveSum(%v) { return %v + 0; }
function giveMod(%v, %d) { return (%v * 3 + 1) % %d; }
function noResult(%v) { %w = %v; }

// Each value goes through each return and each way of reading the result.
function readAll(%v)
{
   %asNumber = give(%v) + 0.5;
   %stored = give(%v);
   %storedSum = giveSum(%v);
   $returnedNumbersGlobal = give(%v);
   %text = "<" @ give(%v) @ ">";
   return %asNumber SPC %stored SPC %storedSum SPC $returnedNumbersGlobal SPC %text SPC addGiven(%v, 2) SPC
          addGiven(%v, 0.25) SPC giveInt(%v) + 1 SPC giveSum(%v) * 2;
}
function addGiven(%v, %w) { return give(%v) + %w; }

%zero = 0;
%values = "7 -7 0 999999 1000000 -1000000 16777217 2147483647 -2147483648 4294967296 1e20 2.5 -0.5 12abc abc nan inf";
for (%i = 0; %i < getWordCount(%values); %i++)
   echo(getWord(%values, %i) @ ": " @ readAll(getWord(%values, %i)));
// Numbers made by the functions themselves: fractions, minus zero, NaN and the infinities.
echo(readAll(%zero / %zero) SPC "|" SPC readAll(1 / %zero) SPC "|" SPC readAll(-1 / %zero) SPC "|" SPC
     readAll(-%zero) SPC "|" SPC readAll(1 / 3) SPC "|" SPC readAll(""));
echo(addGiven("", "") SPC addGiven(%undefined, 1) SPC giveSum("") SPC "<" @ noResult(3) @ ">" SPC noResult(4) + 1);

// A remainder returned: floats, NaN, huge values and divisors of zero and minus one.
echo(giveMod(5, 1009) SPC giveMod(2.9, 7) SPC giveMod(-5, 7) SPC giveMod(1e20, 1009) SPC giveMod(%zero / %zero, 1009)
     SPC giveMod(5, 0) SPC giveMod(5, -1) SPC giveMod("x", 5) SPC giveMod(715827882, 1000000007));
%m = giveMod(100, 1009);
echo(%m SPC giveMod(100, 1009) + 0.5);
function modConstants(%v) { return (%v * 3 + 1) % 1009 SPC (%v + 0.5) % -7 SPC (%v - 2.5) % 4294967295; }
echo(modConstants(5) SPC modConstants(-5) SPC modConstants(1e20) SPC modConstants("x"));
function nextOf(%x) { return (%x * 3 + 1) % 1009; }
%v = 0;
for (%i = 0; %i < 5; %i++)
   %v = nextOf(%v);
echo(%v SPC nextOf(2.5) SPC nextOf(-1e10) SPC nextOf("") SPC nextOf(%zero / %zero) SPC nextOf(715827882));

// Recursion through the sum of two results, and a sum that leaves the integers.
function fib(%n)
{
   if (%n < 2)
      return %n;
   return fib(%n - 1) + fib(%n - 2);
}
function halves(%n)
{
   if (%n < 1)
      return %n;
   return halves(%n - 1) + 0.5;
}
function grows(%n)
{
   if (%n < 1)
      return 999990;
   return grows(%n - 1) + 3;
}
echo(fib(0) SPC fib(1) SPC fib(15) SPC halves(3) SPC grows(2) SPC grows(4) SPC fib(2.5) SPC fib(-1) SPC fib("x"));

// Methods return the same way.
function ReturnedNumbersObject::twice(%this, %v) { return %v * 2; }
function ReturnedNumbersObject::name(%this) { return %this.getName(); }
new ScriptObject(ReturnedNumbersObject);
%object = ReturnedNumbersObject;
%fromMethod = %object.twice(21);
echo(%fromMethod SPC %object.twice(1.25) + 1 SPC %object.twice(500000) SPC %object.name());

// A callee defined in another block and a native function in the same places.
eval("function elsewhereGive(%v) { return %v; }");
function readOther(%v)
{
   %a = elsewhereGive(%v);
   %b = mFloor(%v);
   return %a SPC %b SPC elsewhereGive(%v) + 1 SPC mFloor(%v) + 1;
}
echo(readOther(4) SPC readOther(4.5) SPC readOther("word"));

// The trace shows every result as text.
trace(true);
%traced = addGiven(3, 4);
%tracedText = give("word");
%tracedFloat = addGiven(0.5, 0.25);
trace(false);
echo(%traced SPC %tracedText SPC %tracedFloat);

// Unwinding from the nesting limit, through the sum of a result; the script goes on.
function deeper(%n) { return deeper(%n + 1) + 1; }
echo("deep " @ deeper(1));
echo("after " @ fib(10) SPC addGiven(1, 2));
