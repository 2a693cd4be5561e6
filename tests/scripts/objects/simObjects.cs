// Object ids and names, registered and dynamic fields, class chains of script objects.
%first = new ScriptObject(Alpha) { size = 4; };
echo("first id" SPC %first SPC nameToID(Alpha) SPC Alpha.getId() SPC nameToID("Alpha"));
echo(nameToID(RootGroup) SPC nameToID(ActiveActionMapSet) SPC nameToID(vgMissionLightingFilterSet));
echo(nameToID(NoSuchName) SPC nameToID(99999) SPC isObject(NoSuchName) SPC isObject(99999));
echo(isObject(Alpha) SPC isObject(%first) SPC isObject("0") SPC isObject(""));
%anon = new ScriptObject();
echo("anon" SPC (%anon == %first + 1) SPC "[" @ %anon.getName() @ "]");

// Renaming: the old name no longer finds the object, an empty name removes it.
%first.setName(Beta);
echo(%first.getName() SPC isObject(Alpha) SPC (nameToID(Beta) == %first));
%first.setName("");
echo("[" @ %first.getName() @ "]" SPC isObject(Beta));
%first.setName(Alpha);
// The newest object of a name is found first.
%twin = new ScriptObject(Alpha);
echo((nameToID(Alpha) == %twin) SPC (nameToID(Alpha) != %first));
%twin.delete();
echo(nameToID(Alpha) == %first);

// Dynamic fields: set, count, list, remove by the empty text; setFieldValue and getFieldValue.
echo(Alpha.getDynamicFieldCount() SPC Alpha.size);
Alpha.color = "red";
Alpha.setFieldValue("weight", 12);
Alpha.list[2] = "two";
echo(Alpha.getDynamicFieldCount() SPC Alpha.getFieldValue("color") SPC Alpha.weight SPC Alpha.list2 SPC Alpha.getFieldValue("list2"));
Alpha.color = "";
echo(Alpha.getDynamicFieldCount() SPC "[" @ Alpha.color @ "]");
%names = "";
for (%i = 0; %i < Alpha.getDynamicFieldCount(); %i++)
   %names = %names SPC getField(Alpha.getDynamicField(%i), 0) @ "=" @ getField(Alpha.getDynamicField(%i), 1);
echo(getWordCount(%names) SPC (strstr(%names, "size=4") >= 0) SPC (strstr(strlwr(%names), "weight=12") >= 0) SPC (strstr(%names, "list2=two") >= 0));
echo("[" @ Alpha.getDynamicField(3) @ "]");
echo(Alpha.getDynamicField(-1) $= Alpha.getDynamicField(0));

// Registered fields of SimObject.
%plain = new SimObject(Plain);
%plain.internalName = "inner";
echo(%plain.getInternalName() SPC %plain.getFieldValue("internalName") SPC %plain.getDynamicFieldCount());
%plain.setInternalName("spareInner");
echo(%plain.internalName SPC %plain.getClassName() SPC %plain.getType() SPC %plain.getGroup());
echo(%plain.isMemberOfClass("simobject") SPC %plain.isMemberOfClass("SimSet") SPC Alpha.isMemberOfClass("SimObject"));
echo(%plain.isMethod("getId") SPC %plain.isMethod("noMethod") SPC %plain.isMethod(""));
// Top-level objects go to the root group, or to the group named by $instantGroup.
echo(RootGroup.isMember(%plain) SPC RootGroup.isMember(Alpha));
new SimGroup(Instant);
$instantGroup = Instant;
%placed = new SimObject();
$instantGroup = "";
echo(Instant.isMember(%placed) SPC (%placed.getGroup() == Instant.getId()) SPC RootGroup.isMember(%placed));
Instant.delete();
echo(isObject(%placed));
%plain.delete();
echo(isObject(Plain) SPC RootGroup.isMember(%plain));
%bad = new SimObject(WithArgs, 1, 2);
echo("with arguments:" SPC %bad SPC isObject(WithArgs));

// Class and superClass chains: ScriptObject > superClass > class > name.
function Animal::speak(%this) { return "..."; }
function Animal::kind(%this) { return "animal"; }
function Dog::speak(%this) { return "woof" SPC Parent::speak(%this); }
function Rex::speak(%this) { return "REX" SPC Parent::speak(%this); }
new ScriptObject(Rex) { class = "Dog"; superClass = "Animal"; };
new ScriptObject(Fido) { class = "Dog"; superClass = "Animal"; };
echo(Rex.speak() SPC "|" SPC Rex.kind() SPC "|" SPC Rex.getClassName());
echo(Fido.speak() SPC "|" SPC Fido.isMethod("kind") SPC Fido.isMethod("delete") SPC Fido.isMethod("fetch"));
%cat = new ScriptObject() { superClass = "Animal"; };
echo(%cat.speak() SPC %cat.class @ "|" @ %cat.superClass);
%cat.delete();
Rex.delete();
Fido.delete();
// Once no object holds the chain, Dog may sit under another parent.
function Robot::kind(%this) { return "robot"; }
function Robot::speak(%this) { return "beep"; }
%robo = new ScriptObject() { class = "Dog"; superClass = "Robot"; };
echo(%robo.kind() SPC %robo.speak());
%robo.delete();

// Paths: id/child and /RootGroup-relative names.
new SimGroup(Outer) { new SimGroup(Middle) { new ScriptObject(Leaf) { v = 7; }; }; };
echo(nameToID("Outer/Middle/Leaf") == nameToID(Leaf));
echo((nameToID(Outer.getId() @ "/Middle") == nameToID(Middle)) SPC (nameToID("/Outer/Middle") == nameToID(Middle)));
echo(nameToID("Outer/Nothing") SPC isObject("Outer/Middle/Leaf"));
echo(Leaf.isChildOfGroup(Outer.getId()) SPC Leaf.isChildOfGroup(Outer) SPC Outer.isChildOfGroup(Middle.getId()));
Outer.delete();
Alpha.delete();
%anon.delete();
