// Sub-objects whose onAdd deletes them: the group or set they were made in does not receive them,
// their siblings are made, and nothing touches the freed objects (run under the address sanitizer).
function SelfDeleting::onAdd(%this)
{
   echo("onAdd" SPC %this.getName());
   %this.delete();
}

%outer = new SimGroup(Outer)
{
   new ScriptObject(InnerGone) { class = "SelfDeleting"; };
   new ScriptObject(InnerKept) { value = 2; };
};
echo(Outer.getCount() SPC isObject(InnerGone) SPC (InnerKept.getGroup() == %outer));

%set = new SimSet(Watched)
{
   new ScriptObject(SetGone) { class = "SelfDeleting"; };
};
echo(Watched.getCount() SPC isObject(SetGone));

Outer.delete();
Watched.delete();
echo("done");
