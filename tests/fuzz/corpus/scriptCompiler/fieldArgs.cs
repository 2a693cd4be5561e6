function show(%v) { return "[" @ %v @ "]"; }
function Alpha::tagged(%this, %v) { return %this.tag @ %v; }
%h = new ScriptObject() { f = 12; t = new ScriptObject() { class = "Alpha"; tag = "a"; }; };
echo(show(%h.f) SPC strlen(%h.f) SPC %h.t.tagged(%h.f));
%h.f = "007";
echo(show(%h.f) SPC %h.t.tagged(%h.missing[1]));
%h.t.delete();
%h.delete();
