function Eta::two(%this, %a, %b) { return %this.tag @ %a @ %b; }
function calls(%obj, %h, %a)
{
   %objs[0] = %obj;
   return %obj.tag() @ %obj.two(%a) @ %obj.two(%a, %h) @ %h.target.two(%a) @ %objs[0].two(1, %a);
}
%o = new ScriptObject() { class = "Eta"; tag = "t"; };
%h = new ScriptObject() { target = %o; };
echo(calls(%o, %h, 2) @ calls(%o, %h, "x"));
%o.delete();
%h.delete();
