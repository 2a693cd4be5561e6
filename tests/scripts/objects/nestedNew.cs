// "new" inside the field values of an object being made: each object statement finishes its own
// object, also when the inner one fails or has sub-objects of its own.
%a = new ScriptObject(OuterObj)
{
   inner = new ScriptObject(InnerObj) { v = 1; };
   w = 2;
};
echo(isObject(OuterObj) SPC isObject(InnerObj) SPC (%a == OuterObj.getId()) SPC (OuterObj.inner == InnerObj.getId())
     SPC OuterObj.w SPC InnerObj.v SPC InnerObj.w @ "|");

%b = new ScriptObject(HasBroken)
{
   broken = new NoSuchClass(Nothing) { x = 1; };
   after = "kept";
};
echo(isObject(HasBroken) SPC HasBroken.broken SPC HasBroken.after SPC isObject(Nothing));

%g = new SimGroup(Holder)
{
   made = new SimGroup(InnerHolder) { new ScriptObject(DeepKid) { k = 3; }; };
   new ScriptObject(Kid) { k = 4; };
};
echo(Holder.getCount() SPC (Kid.getGroup() == %g) SPC (DeepKid.getGroup() == InnerHolder.getId())
     SPC (Holder.made == InnerHolder.getId()) SPC DeepKid.k SPC Kid.k);

OuterObj.delete();
InnerObj.delete();
HasBroken.delete();
Holder.delete();
InnerHolder.delete();
