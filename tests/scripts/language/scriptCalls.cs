// Script calls: callers' object statements, fields, "this" and locals kept across calls; number
// arguments and results as text, to natives, globals and trace; deep and runaway recursion.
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
