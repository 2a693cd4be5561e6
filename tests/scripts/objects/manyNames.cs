// Many named objects: lookups by name, by any case of it and through a group's member names stay
// right through renames, duplicates and deletions.
%n = 3000;
new SimGroup(ManyGroup);
for (%i = 0; %i < %n; %i++)
{
   %id[%i] = new ScriptObject("Many" @ %i) { class = "ManyClass"; index = %i; };
   ManyGroup.add(%id[%i]);
}
function ManyClass::whoAmI(%this) { return %this.index; }
function Many7::whoAmI(%this) { return "seven"; }

%bad = 0;
for (%i = 0; %i < %n; %i++)
{
   if (nameToID("Many" @ %i) != %id[%i] || nameToID("MANY" @ %i) != %id[%i] || nameToID("many" @ %i) != %id[%i])
      %bad++;
   if (nameToID("ManyGroup/Many" @ %i) != %id[%i] || ("Many" @ %i).getGroup() != ManyGroup.getId())
      %bad++;
}
echo("found:" SPC %n - %bad SPC "of" SPC %n SPC "|" SPC Many5.whoAmI() SPC Many7.whoAmI() SPC many2999.whoAmI());

// Renaming every third object: the old name finds nothing, the new one the object, in the group too.
%bad = 0;
for (%i = 0; %i < %n; %i += 3)
   %id[%i].setName("Renamed" @ %i);
for (%i = 0; %i < %n; %i++)
{
   %renamed = %i % 3 == 0;
   %now = nameToID((%renamed ? "Renamed" : "Many") @ %i);
   %old = nameToID("Many" @ %i);
   if (%now != %id[%i] || (%renamed && %old != -1) || nameToID("ManyGroup/" @ %id[%i].getName()) != %id[%i])
      %bad++;
}
echo("renamed:" SPC %bad SPC "wrong" SPC isObject(Many0) SPC isObject(Renamed0) SPC isObject("ManyGroup/Many3"));

// Duplicates: the newest object of a name is found first; deleting it finds the older one again.
%twin = new ScriptObject(Many4) { class = "ManyClass"; index = "twin"; };
ManyGroup.add(%twin);
echo("duplicate:" SPC Many4.whoAmI() SPC ManyGroup.getCount());
%twin.delete();
echo("after duplicate:" SPC Many4.whoAmI() SPC (nameToID("ManyGroup/Many4") == %id[4]));

// Deleting every other object leaves the rest findable.
%bad = 0;
for (%i = 0; %i < %n; %i += 2)
   %id[%i].delete();
for (%i = 0; %i < %n; %i++)
{
   %name = (%i % 3 == 0 ? "Renamed" : "Many") @ %i;
   %expect = %i % 2 == 0 ? -1 : %id[%i];
   if (nameToID(%name) != %expect || nameToID("ManyGroup/" @ %name) != %expect)
      %bad++;
}
echo("deleted:" SPC %bad SPC "wrong" SPC ManyGroup.getCount() SPC isObject(Many2) SPC Many11.whoAmI());
ManyGroup.delete();
echo("gone:" SPC isObject(Many1) SPC isObject(Renamed3) SPC isObject(ManyGroup));
