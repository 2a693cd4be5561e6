// Frames of script calls: locals reached by name inside recursion, frames used again by other
// functions, the nesting limit with objects and field indexes under way, and method recursion.

// eval shares the running call's frame; computed names (%a[%n]) are that frame's own locals.
function named(%n)
{
   %mine = "m" @ %n;
   %a[%n] = %n * 10;
   eval("%made = %mine @ \"+\";");
   %seen = eval("return %a[" @ %n @ "] + %n;");
   %inner = %n > 0 ? named(%n - 1) : "";
   return %made @ %seen @ "," @ %a[%n] @ %a[%n + 1] @ (%n > 0 ? "(" @ %inner @ ")" : "");
}
echo(named(3));
echo("[" @ %made @ %mine @ "]");

// A frame given back after a call is used by the next one: nothing of the last call remains.
function leaves(%p, %q)
{
   %r = %p @ %q;
   %text = "long text that does not fit in the variable itself" @ %p;
   eval("%byName = 1;");
   return %r;
}
function fresh(%p)
{
   return "[" @ %q @ %r @ %text @ %byName @ "]" @ %p @ "|" @ (%p + 1);
}
echo(leaves(1, 2) SPC fresh(5) SPC leaves("a", "b") SPC fresh("x") SPC fresh(-7) SPC fresh());
function twoNames(%a, %a) { return %a; }
echo(twoNames(1, 2) SPC twoNames(3) SPC twoNames("t", 4));

// Unwinding through calls with objects and field indexes half made: the script goes on.
function maker(%n)
{
   return new ScriptObject() { level = %n; list[%n] = maker(%n + 1); };
}
$made = maker(0);
echo("[" @ $made @ "]" SPC isObject($made));
function fieldCall(%n)
{
   %o = new ScriptObject() { list[%n] = %n * 2; };
   %v = %o.list[%n];
   %o.delete();
   return %v;
}
new ScriptObject(Holder) { tag[fieldCall(1)] = fieldCall(2); item[fieldCall(3), fieldCall(4)] = fieldCall(5); };
Holder.more[fieldCall(6)] = fieldCall(7) + fieldCall(8);
echo(Holder.tag2 SPC Holder.item6_8 SPC Holder.more12);
Holder.delete();

// Methods calling themselves: each level keeps its "this", the backtrace names every level.
function Node::walk(%this, %n)
{
   if (%n <= 0)
   {
      backtrace();
      return %this.tag;
   }
   return %this.tag @ %n @ "." @ %this.walk(%n - 1);
}
new ScriptObject(NodeA) { class = "Node"; tag = "A"; };
echo(NodeA.walk(3));
NodeA.delete();

// Deep recursion just below the limit, then the script goes on.
function down(%n) { if (%n <= 0) return 0; return down(%n - 1) + 1; }
echo(down(990) SPC down(3));

// A caller's variables met by name (a local array element, globals) while its callees remove some
// and make others.
function cacheCallee(%step)
{
   if (%step == 1)
      deleteVariables("$callFramesCacheA");
   if (%step == 2)
      $callFramesCacheB = "made";
   %e[1] = "callee's";
   return %step;
}
function cacheCaller()
{
   deleteVariables("$callFramesCacheB");
   $callFramesCacheA = "a";
   %e[1] = "one";
   %list = "";
   for (%i = 0; %i < 4; %i++)
   {
      %list = %list @ %e[1] @ "," @ $callFramesCacheA @ "," @ $callFramesCacheB @ ";";
      cacheCallee(%i);
   }
   return %list;
}
echo(cacheCaller());
// One text of functions, some with many locals and many with few: each local keeps a slot of its own
// function.
%text = "";
for (%f = 0; %f < 120; %f++)
{
   %count = %f % 30 ? 3 : 60;
   %text = %text @ "function slots" @ %f @ "(%p) { %s = %p;";
   for (%v = 0; %v < %count; %v++)
      %text = %text @ " %l" @ %f @ "_" @ %v @ " = " @ %v @ "; %s += %l" @ %f @ "_" @ %v @ ";";
   %text = %text @ " return %s; }\n";
}
eval(%text);
%sums = slots0(0);
for (%f = 15; %f < 120; %f += 15)
   %sums = %sums SPC call("slots" @ %f, %f);
echo(%sums);
