function show(%v) { return "[" @ %v @ "]"; }
function Alpha::tagged(%this, %v) { return %this.tag @ %v; }
%h = new ScriptObject() { f = 12; t = new ScriptObject() { class = "Alpha"; tag = "a"; }; };
echo(show(%h.f) SPC strlen(%h.f) SPC %h.t.tagged(%h.f));
%h.f = "007";
echo(show(%h.f) SPC %h.t.tagged(%h.missing[1]));
%h.t.delete();
%h.delete();

// A field as the left operand of each operation; integers written to fields.
function fieldOperations(%o)
{
   %o.y = 5;
   %o.z = %o.x | 0;
   return (%o.x + 1) SPC (%o.x - 1) SPC (%o.x * 2) SPC (%o.x / 4) SPC %o.y SPC %o.z;
}
echo(fieldOperations(new ScriptObject() { x = 3; }));
