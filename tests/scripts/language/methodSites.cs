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

// "this" is exactly the text the caller passed, however the object was named: a bare name, a
// quoted name in another case, the id as a number or as a text, a variable holding any of those.
function Gamma::show(%this) { return "[" @ %this @ "]" SPC (%this $= "Named") SPC strlen(%this) SPC %this.tag; }
function Gamma::relay(%this, %n) { return %n <= 0 ? %this.show() : %this.relay(%n - 1); }
function Gamma::text(%this) { return %this; }
function Gamma::rebind(%this)
{
   %before = %this;
   %this = %this @ "!";
   %after = %this;
   %this = 7;
   return %before SPC %after SPC %this + 1;
}
function Gamma::seen(%this) { return eval("return %this;"); }
function Gamma::numbers(%this) { return %this + 1 SPC %this * 2 SPC (%this == 0) SPC (%this $= Named); }
function Gamma::asGlobal($gammaThis) { return $gammaThis; }
function showBy(%target) { return %target.show(); }
new ScriptObject(Named) { class = "Gamma"; tag = 5; };
%id = Named.getId();
%idText = "" @ %id;
echo(Named.show() SPC showBy(Named) SPC showBy("named") SPC showBy("NAMED"));
echo(showBy(%id) $= showBy(%idText));
echo(strreplace(showBy(%id), %id, "ID") SPC strreplace(showBy(%idText), %id, "ID"));
echo(Named.relay(3) SPC named.relay(2) SPC "Named".relay(1));
echo(Named.text() @ "+" @ Named.text() SPC (Named.text() $= "Named") SPC ((Named.text() @ "") $= "Named"));
echo(Named.rebind() SPC Named.rebind() SPC Named.text());
echo(Named.seen() SPC "nAmEd".seen() SPC (%id.seen() $= %id));
// The trace prints the texts of arguments passed on without their text.
trace(true);
Named.relay(1);
%idText.relay(0);
trace(false);
echo(Named.numbers() SPC %id.numbers());
// "this" bound to a global: read, exported, then given a text and a number.
echo(Named.asGlobal() SPC $gammaThis);
export("$gammaThis");
$gammaThis = $gammaThis @ "Text";
echo($gammaThis);
Named.asGlobal();
$gammaThis++;
echo($gammaThis);
%held = Named.text();
%copy = %held;
%held = "Other";
echo(%copy SPC %held SPC %copy.show());
// A name longer than a call site keeps, and the same site meeting it, then a short name again.
new ScriptObject(AVeryLongObjectNameBeyondTheSiteText) { class = "Gamma"; tag = 6; };
for (%i = 0; %i < 2; %i++)
   echo(showBy(AVeryLongObjectNameBeyondTheSiteText) SPC showBy(Named));
// Renamed and deleted while a variable still holds the old name.
%keep = Named.text();
Named.setName("Renamed");
echo(showBy(%keep) @ "|" @ showBy(Renamed));
Renamed.delete();
echo(showBy(%keep) @ "|" @ showBy(%id) @ "|");
AVeryLongObjectNameBeyondTheSiteText.delete();
