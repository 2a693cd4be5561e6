// Functions, parameters, recursion and runaway recursion.
function fib(%n)
{
   if (%n < 2)
      return %n;
   return fib(%n - 1) + fib(%n - 2);
}
echo(fib(20));

function fact(%n)
{
   return %n <= 1 ? 1 : %n * fact(%n - 1);
}
echo(fact(10));

function params($globalParam, %b, %c)
{
   return %b @ "," @ %c @ "," @ $globalParam;
}
echo(params("g"));
echo(params(1, 2, 3, 4, 5));
echo($globalParam);

function noValue()
{
   %x = 1;
   return;
}
echo("[" @ noValue() @ "]");

function empty() {}
echo("[" @ empty() @ "]");

function locals(%a)
{
   %b = %a * 2;
   return %b;
}
%b = "outer";
echo(locals(4) SPC %b);

function forever(%n)
{
   return forever(%n + 1) @ ".";
}
echo("[" @ forever(0) @ "]");
echo("still running" SPC fib(10));
echo(call("fact", 5));
echo(isFunction("fib") SPC isFunction("noSuchFunction"));
noSuchFunction(1, 2);

// Calls keep their caller's object statements, fields, "this" and locals; number arguments and
// results read as the same texts, in natives, globals and trace; deep and runaway recursion.
function id(%v) { return %v; }
function sum3(%a, %b, %c) { return %a + %b + %c; }
function Thing::who(%this, %n) { return %this.tag @ ":" @ %n; }
function Thing::outer(%this, %n) { %r = id(%n + 1); return %this.who(%r) @ "/" @ %this.tag; }
new ScriptObject(ThingA) { class = "Thing"; tag = "a" @ id(1 + 1); sub = id(2 * 3); };
ThingA.list[id(3 - 1)] = id(40 + 2);
echo(ThingA.tag SPC ThingA.sub SPC ThingA.list2 SPC ThingA.outer(4));
echo("x" @ id(5) @ id(-0) @ id(0.25) SPC id(7) $= "7" SPC strlen(id(12345) + 1) SPC getWord("a b c", id(1) + 0));
function globalParam($gp, %other) { return $gp * 2 SPC %other; }
echo(globalParam(21, 3 + 4) SPC $gp SPC sum3(1, 2) SPC sum3(1, 2, 3, 4));
function deep(%n) { if (%n <= 0) return 0; return deep(%n - 1) + 1; }
echo(deep(500));
function runaway(%n) { return runaway(%n + 1) + 1; }
echo("[" @ runaway(0) @ "]" SPC deep(10));
trace(true);
sum3(1, 2.5, "z");
ThingA.who(3 * 3);
trace(false);
