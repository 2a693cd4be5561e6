// Calls whose arguments are all computed numbers: every argument count up to four and past it,
// values that do and do not print as integers, callees that bind them and those that get them the
// usual way (another block, a native function, an unknown or redefined name), the trace, results
// of functions that return nothing, and unwinding at the nesting limit.

function none() { return "none"; }
function one(%a) { return "[" @ %a @ "]"; }
function two(%a, %b) { return "[" @ %a @ "," @ %b @ "]"; }
function three(%a, %b, %c) { return "[" @ %a @ "," @ %b @ "," @ %c @ "]"; }
function four(%a, %b, %c, %d) { return "[" @ %a @ "," @ %b @ "," @ %c @ "," @ %d @ "]"; }
function five(%a, %b, %c, %d, %e) { return "[" @ %a @ "," @ %b @ "," @ %c @ "," @ %d @ "," @ %e @ "]"; }

%x = 3;
echo(none() SPC one(%x + 1) SPC two(%x * 2, %x - 10) SPC three(%x / 2, %x - 3, -%x));
echo(four(%x, %x + 0.25, %x * 1000000, %x * 333333) SPC five(1 + %x, 2 + %x, 3 + %x, 4 + %x, 5 + %x));

// Texts as "%g" makes them: minus zero, a million and more, fractions, nan and infinity.
%zero = 0;
echo(one(-%zero) SPC one(%x * 333334) SPC one(-999999 + %zero) SPC one(1 / %x) SPC one(%zero / %zero) SPC
     one(1 / %zero) SPC one(%x - 2147483648) SPC one(%x * 1e20));
// The parameter holds the number its text reads back as.
function twice(%a) { return %a * 2 @ "/" @ (%a @ "") @ "/" @ strlen(%a); }
echo(twice(%x + 1) SPC twice(%x + 0.5) SPC twice(%x * 1000000) SPC twice(-%zero));

// More or fewer arguments than parameters; a parameter named twice.
echo(two(%x + 1, %x + 2, %x + 3) SPC three(%x + 1) SPC two());
function same(%a, %a) { return %a; }
echo(same(%x + 1, %x + 2) SPC same(%x + 5));

// Integer arguments, comparisons and bit operations as arguments.
echo(two(%x % 2, %x << 3) SPC two(%x > 2, %x == 4) SPC one(%x & 1 | 4) SPC one(!%x));
// Arguments with branches inside them.
echo(one(%x > 2 ? %x : -%x) SPC two(%x && %zero, %x || %zero));

// Callees that take the usual way: another block, a native function, an unknown name.
eval("function elsewhere(%a, %b) { return %a + %b @ \"!\"; }");
echo(elsewhere(%x + 1, %x * 2) SPC mFloor(%x / 2) SPC mPow(%x + 1, %x - 1) SPC "<" @ notAFunction(%x + 1) @ ">");
function redefined(%a) { return "first " @ %a; }
echo(redefined(%x + 1));
eval("function redefined(%a) { return \"second \" @ %a; }");
echo(redefined(%x + 2));

// A function that returns nothing gives back what the string stack holds.
function quiet(%a) { %b = %a; }
function empty(%a) {}
echo("<" @ quiet(%x + 1) @ "|" @ empty(%x * 2) @ "|" @ empty() @ ">");

// The trace shows every argument as text.
trace(true);
%traced = two(%x + 1, %x * 0.5);
trace(false);
echo(%traced);

// Unwinding from the nesting limit; the script goes on.
function deeper(%n) { return deeper(%n + 1) + 1; }
echo("deep " @ deeper(%x + 1));
function counted(%n) { if (%n <= 0) return 0; return counted(%n - 1) + 1; }
echo("counted " @ counted(%x * 300));

// Calls of one variable: an integer goes straight into the parameter; any other value, an
// undefined name or a callee that binds it otherwise takes the usual way.
function shown(%a) { return "(" @ %a @ "|" @ %a + 1 @ ")"; }
function globalParam($numberArgsParam) { return "<" @ $numberArgsParam @ ">"; }
function callsOfOne()
{
   %int = 41;
   %float = 2.5;
   %whole = 7.0;
   %text = "word";
   %numberText = "12";
   %object = NumberArgsObject;
   $numberArgsGlobal = -3;
   %list = shown(%int) @ shown(%float) @ shown(%whole) @ shown(%text) @ shown(%numberText) @ shown(%object);
   $Con::warnUndefinedVariables = true;
   %list = %list @ shown(%undefined);
   $Con::warnUndefinedVariables = false;
   return %list @ shown($numberArgsGlobal) @ globalParam(%int) @ one(%int) @ none(%int);
}
new ScriptObject(NumberArgsObject);
echo(callsOfOne());
echo(shown(%x) @ shown($numberArgsGlobal) @ " " @ $numberArgsParam);

// One call site of each kind (numbers kept on the float stack, one variable, a text) while a package
// swaps the callee for one whose parameter is a global, and back.
function swapped(%a) { return "slot " @ %a; }
package numberArgsSwap
{
   function swapped($numberArgsSwapped) { return "global " @ $numberArgsSwapped; }
};
function callSwapped(%n)
{
   %list = "";
   for (%i = 0; %i < %n; %i++)
   {
      if (%i == 2)
         activatePackage(numberArgsSwap);
      if (%i == 4)
         deactivatePackage(numberArgsSwap);
      %list = %list @ swapped(%i * 2) @ "," @ swapped(%i) @ "," @ swapped("t" @ %i) @ ";";
   }
   return %list;
}
echo(callSwapped(6) SPC $numberArgsSwapped);

// One argument of a variable and a constant (`%n - 1`): an integer variable's result goes straight
// into the parameter; a fraction, a million or more, a float, a text, a number past 2^24, an undefined
// or global variable, a callee that binds it otherwise and the trace take the usual way.
function varAndConstant(%n)
{
   %int = %n;
   %neg = -999998;
   %big = 16777219;
   %float = 2.5;
   %text = "word";
   %numberText = "12";
   %list = one(%int + 1) @ one(%int - 1) @ one(%int - 3) @ one(%int - 0.5) @ one(%int + 999996) @
           one(%int + 999997) @ one(%neg - 1) @ one(%neg - 2) @ one(%neg + 1e20);
   %list = %list @ one(%float + 1) @ one(%text - 1) @ one(%numberText + 1) @ one(%big + 1) @
           one(%big - 16777218) @ one(%int - 2147483648);
   $Con::warnUndefinedVariables = true;
   %list = %list @ one(%undefined + 1);
   $Con::warnUndefinedVariables = false;
   %list = %list @ one($numberArgsGlobal - 1) @ globalParam(%int + 1) @ none(%int - 1) @ two(%int + 1) @
           mFloor(%int - 1) @ shown(%int + 1);
   trace(true);
   %list = %list @ one(%int - 1);
   trace(false);
   return %list @ " " @ counted(%int * 100 + 7);
}
echo(varAndConstant(%x));

// The same at top level, whose constants are another table's: whole ones, a fraction, the edges of
// the integer range, a variable past 2^24, and constants past the largest one a call keeps whole.
%top = 5;
%topBig = 16777219;
echo(one(%top - 7) @ one(%top + 2.5) @ one(%top + 999994) @ one(%top + 999995) @ one(%top - 1000004) @
     one(%top - 1000005) @ one(%topBig - 16777218) @ one(%top + 536870911) @ one(%top - 536870912) @
     one(%top - 536870911) @ one(%top + 0) @ one(%top - 5));
