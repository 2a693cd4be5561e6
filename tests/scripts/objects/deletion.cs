// Deleting objects from their own callbacks: each object is unregistered and freed exactly once.
function SelfDelete::onRemove(%this)
{
   echo("onRemove" SPC %this.getName());
   %this.delete();
}
new ScriptObject(Once) { class = "SelfDelete"; };
Once.delete();
echo("self in onRemove:" SPC isObject(Once));

// Deleting itself from onAdd: the object is gone when "new" returns.
function AddDelete::onAdd(%this)
{
   echo("onAdd" SPC %this.getName());
   %this.delete();
}
function AddDelete::onRemove(%this)
{
   echo("onRemove" SPC %this.getName());
}
%made = new ScriptObject(Brief) { class = "AddDelete"; };
echo("self in onAdd:" SPC isObject(Brief) SPC isObject(%made));

// A new member deleting, from its onAdd, the group it is made in: it lands in the root group.
function AddKillsGroup::onAdd(%this)
{
   echo("onAdd" SPC %this.getName() SPC isObject(G0));
   G0.delete();
}
new SimGroup(G0) { new ScriptObject(K0) { class = "AddKillsGroup"; }; };
echo("group deleted from onAdd:" SPC isObject(G0) SPC isObject(K0) SPC (K0.getGroup() == RootGroup.getId()));
K0.delete();

// A member deleting its group while the group is being deleted, and while it is deleted alone.
function KillGroup::onRemove(%this)
{
   echo("onRemove" SPC %this.getName() SPC isObject(%this.getGroup()));
   if (isObject(%this.owner))
      %this.owner.delete();
}
new SimGroup(G1)
{
   new ScriptObject(M1) { class = "KillGroup"; owner = "G1"; };
   new ScriptObject(M2) { class = "KillGroup"; owner = "G1"; };
};
G1.delete();
echo("group deleted by its members:" SPC isObject(G1) SPC isObject(M1) SPC isObject(M2));

new SimGroup(G2)
{
   new ScriptObject(N1) { class = "KillGroup"; owner = "G2"; };
   new ScriptObject(N2);
   new SimGroup(G2Sub) { new ScriptObject(N3); };
};
N1.delete();
echo("member deleting its group:" SPC isObject(G2) SPC isObject(N1) SPC isObject(N2) SPC isObject(G2Sub) SPC isObject(N3));

// Two objects deleting each other, alone and as members of one group.
function Pair::onRemove(%this)
{
   echo("onRemove" SPC %this.getName());
   if (isObject(%this.other))
      %this.other.delete();
}
new ScriptObject(P1) { class = "Pair"; other = "P2"; };
new ScriptObject(P2) { class = "Pair"; other = "P1"; };
P1.delete();
echo("pair:" SPC isObject(P1) SPC isObject(P2));

new SimGroup(G3)
{
   new ScriptObject(Q1) { class = "Pair"; other = "Q3"; };
   new ScriptObject(Q2);
   new ScriptObject(Q3) { class = "Pair"; other = "Q1"; };
};
G3.delete();
echo("pair in a group:" SPC isObject(G3) SPC isObject(Q1) SPC isObject(Q2) SPC isObject(Q3));

// A member deleting a sibling that was not yet unregistered: the sibling goes once.
function Sibling::onRemove(%this)
{
   echo("onRemove" SPC %this.getName());
   if (isObject(%this.other))
      %this.other.delete();
}
new SimGroup(G4)
{
   new ScriptObject(R1) { class = "Sibling"; };
   new ScriptObject(R2) { class = "Sibling"; };
   new ScriptObject(R3) { class = "Sibling"; other = "R1"; };
};
G4.delete();
echo("sibling:" SPC isObject(G4) SPC isObject(R1) SPC isObject(R2) SPC isObject(R3));

// A member of a set that deletes the set: the set lets go of its members once.
function KillSet::onRemove(%this)
{
   echo("onRemove" SPC %this.getName());
   if (isObject(S1))
      S1.delete();
}
new SimSet(S1);
new ScriptObject(T1) { class = "KillSet"; };
new ScriptObject(T2);
S1.add(T1, T2);
T1.delete();
echo("set:" SPC isObject(S1) SPC isObject(T1) SPC isObject(T2));
T2.delete();

// A scheduled call on an object deleted meanwhile never runs.
function Late::fire(%this) { echo("fired" SPC %this); }
new ScriptObject(Later) { class = "Late"; };
Later.schedule(10, "fire");
Later.delete();
testAdvanceSimTime(20);
echo("schedule:" SPC isObject(Later));
