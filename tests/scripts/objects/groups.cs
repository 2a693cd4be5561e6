// Group ownership and deletion, moving between groups, and set ordering.
function listNames(%set)
{
   %text = "";
   for (%i = 0; %i < %set.getCount(); %i++)
      %text = %text @ %set.getObject(%i).getName() @ " ";
   return %set.getName() @ ":" SPC %text @ "(" @ %set.getCount() @ ")";
}

new SimGroup(GroupA)
{
   new ScriptObject(A1);
   new ScriptObject(A2);
   new SimGroup(GroupSub)
   {
      new ScriptObject(S1);
   };
};
new SimGroup(GroupB);
new SimSet(SetX);
echo(listNames(GroupA));
echo((A1.getGroup() == GroupA.getId()) SPC (GroupSub.getGroup() == GroupA.getId()) SPC (S1.getGroup() == GroupSub.getId()));

// Moving: adding to another group takes the object out of its old one and out of its name lookup.
GroupB.add(A2);
echo(listNames(GroupA) SPC "|" SPC listNames(GroupB));
echo((A2.getGroup() == GroupB.getId()) SPC isObject("GroupA/A2") SPC isObject("GroupB/A2") SPC GroupA.isMember(A2));
// Adding again to the same group changes nothing; a group cannot hold itself.
GroupB.add(A2);
GroupB.add(GroupB);
echo(listNames(GroupB));
GroupB.add(NoSuchThing);
// Nor can a set.
%s = new SimSet();
%s.add(%s);
echo("set in itself:" SPC %s.getCount());
%s.delete();

// A set does not own: its members keep their group.
SetX.add(A1, S1, A2);
SetX.add(A1);
echo(listNames(SetX) SPC (A1.getGroup() == GroupA.getId()));

// Ordering in a set.
SetX.pushToBack(A1);
echo(listNames(SetX));
SetX.pushToBack(A1);
echo(listNames(SetX));
SetX.bringToFront(A2);
echo(listNames(SetX));
SetX.reorderChild(A1, S1);
echo(listNames(SetX));
SetX.reorder(S1, A2);
echo(listNames(SetX));
// A target outside the set, or an object that is not a member, leaves the order alone without a word.
SetX.reorderChild(A1, GroupB);
echo(listNames(SetX));
SetX.bringToFront(GroupB);
SetX.pushToBack(NoSuchThing);
SetX.reorder(GroupB, A1);
echo(listNames(SetX));
echo(SetX.getObject(3) SPC SetX.getObject(-1));
echo(SetX.isMember(A1) SPC SetX.isMember(GroupB) SPC SetX.isMember(NoSuchThing));
SetX.remove(GroupB);
SetX.remove(A2);
echo(listNames(SetX) SPC isObject(A2));

// Clearing a group leaves its members registered and in no group.
new SimGroup(GroupC) { new ScriptObject(C1); new ScriptObject(C2); };
%c1 = C1.getId();
GroupC.clear();
echo(listNames(GroupC) SPC isObject(C1) SPC C1.getGroup() SPC isObject("GroupC/C1"));
C1.delete();
C2.delete();
GroupC.delete();

// Deleting a group deletes everything below it; a deleted member leaves every set it was in.
%s1 = S1.getId();
GroupA.delete();
echo(isObject(GroupA) SPC isObject(A1) SPC isObject(GroupSub) SPC isObject(%s1));
echo(listNames(SetX));
SetX.add(A2);
A2.delete();
echo(listNames(SetX) SPC listNames(GroupB));
// Deleting a set leaves its members alone.
new ScriptObject(Kept);
SetX.add(Kept);
SetX.delete();
echo(isObject(Kept) SPC (Kept.getGroup() == RootGroup.getId()));
Kept.delete();

// Members are unregistered from the highest id down, a nested group's members when it goes.
function Tracked::onRemove(%this)
{
   echo("removing" SPC %this.getName());
}
new SimGroup(Doomed)
{
   new ScriptObject(X1) { class = "Tracked"; };
   new SimGroup(Nested) { new ScriptObject(Y1) { class = "Tracked"; }; };
   new ScriptObject(X2) { class = "Tracked"; };
};
Doomed.delete();
echo(isObject(Y1) SPC isObject(Nested));

// Internal names, searched in members and, when asked, in nested groups. A ScriptObject has no
// registered "internalName" field: there the assignment makes a dynamic field.
new SimGroup(Outer)
{
   new SimGroup() { new SimObject(Deep) { internalName = "target"; }; };
   new SimObject(Shallow) { internalName = "other"; };
   new ScriptObject(Scripted) { internalName = "scripted"; };
};
echo((Outer.findObjectByInternalName("other") == Shallow.getId()) SPC Outer.findObjectByInternalName("target"));
echo(Outer.findObjectByInternalName("target", true) == Deep.getId());
echo(Outer.findObjectByInternalName("scripted") SPC Scripted.getDynamicFieldCount() SPC "[" @ Scripted.getInternalName() @ "]");
Scripted.setInternalName("scripted");
echo(Outer.findObjectByInternalName("scripted") == Scripted.getId());
Outer.delete();
GroupB.delete();
