// One method call site meets the same object text while objects of that name or id come and go.
function Alpha::who(%this) { return "alpha" SPC %this.tag; }
function Beta::who(%this) { return "beta" SPC %this.tag; }

function callWho(%target)
{
   return %target.who();
}

new ScriptObject(Target) { class = "Alpha"; tag = 1; };
%first = Target.getId();
echo(callWho("Target") SPC callWho(%first));

// Deleted: the name and the id find nothing.
Target.delete();
echo(callWho("Target") @ "|" @ callWho(%first) @ "|");

// Another object takes the name; the old id stays dead.
new ScriptObject(Target) { class = "Alpha"; tag = 2; };
echo(callWho("Target") @ "|" @ callWho(%first) @ "|");

// A newer object of the same name is found first; once it is renamed the older one is again.
%second = Target.getId();
new ScriptObject(Target) { class = "Alpha"; tag = 3; };
echo(callWho("Target"));
Target.setName("MovedAside");
echo(callWho("Target") SPC callWho("MovedAside") SPC callWho(%second));

// A name given to an object that had none.
%anon = new ScriptObject() { class = "Beta"; tag = 4; };
echo(callWho("Later") @ "|");
%anon.setName("Later");
echo(callWho("Later"));

for (%i = 0; %i < 3; %i++)
   echo(callWho("Target") SPC callWho("MovedAside"));
MovedAside.delete();
Target.delete();
Later.delete();
echo(callWho("MovedAside") @ "|" @ callWho("Later") @ "|");
