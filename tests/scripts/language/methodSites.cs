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
function Gamma::show(%this) { return "[" @ %this @ "]" SPC (%this $= "Zorba") SPC strlen(%this) SPC %this.tag; }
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
function Gamma::numbers(%this) { return %this + 1 SPC %this * 2 SPC (%this == 0) SPC (%this $= Zorba); }
function Gamma::asGlobal($gammaThis) { return $gammaThis; }
function showBy(%target) { return %target.show(); }
new ScriptObject(Zorba) { class = "Gamma"; tag = 5; };
%id = Zorba.getId();
%idText = "" @ %id;
echo(Zorba.show() SPC showBy(Zorba) SPC showBy("zorba") SPC showBy("ZORBA"));
echo(showBy(%id) $= showBy(%idText));
echo(strreplace(showBy(%id), %id, "ID") SPC strreplace(showBy(%idText), %id, "ID"));
echo(Zorba.relay(3) SPC zorba.relay(2) SPC "Zorba".relay(1));
echo(Zorba.text() @ "+" @ Zorba.text() SPC (Zorba.text() $= "Zorba") SPC ((Zorba.text() @ "") $= "Zorba"));
echo(Zorba.rebind() SPC Zorba.rebind() SPC Zorba.text());
echo(Zorba.seen() SPC "zOrBa".seen() SPC (%id.seen() $= %id));
// The trace prints the texts of arguments passed on without their text.
trace(true);
Zorba.relay(1);
%idText.relay(0);
trace(false);
echo(Zorba.numbers() SPC %id.numbers());
// "this" bound to a global: read, exported, then given a text and a number.
echo(Zorba.asGlobal() SPC $gammaThis);
export("$gammaThis");
$gammaThis = $gammaThis @ "Text";
echo($gammaThis);
Zorba.asGlobal();
$gammaThis++;
echo($gammaThis);
%held = Zorba.text();
%copy = %held;
%held = "Other";
echo(%copy SPC %held SPC %copy.show());
// A name longer than a call site keeps, and the same site meeting it, then a short name again.
new ScriptObject(AVeryLongObjectNameBeyondTheSiteText) { class = "Gamma"; tag = 6; };
for (%i = 0; %i < 2; %i++)
   echo(showBy(AVeryLongObjectNameBeyondTheSiteText) SPC showBy(Zorba));
// Renamed and deleted while a variable still holds the old name.
%keep = Zorba.text();
Zorba.setName("Renamed");
echo(showBy(%keep) @ "|" @ showBy(Renamed));
Renamed.delete();
echo(showBy(%keep) @ "|" @ showBy(%id) @ "|");
AVeryLongObjectNameBeyondTheSiteText.delete();

// Ids held as integers (variables, fields, array elements, arithmetic): one site meets more objects
// in turn than it keeps, while they are deleted, made again and renamed.
function Delta::who(%this) { return %this.tag; }
function Delta::suicide(%this) { %this.delete(); return "gone"; }
function whoIs(%target) { return %target.who(); }
function tagOf(%target) { return %target.tag; }
for (%k = 0; %k < 6; %k++)
   %ids[%k] = new ScriptObject() { class = "Delta"; tag = "d" @ %k; };
%line = "";
for (%round = 0; %round < 3; %round++)
   for (%k = 0; %k < 6; %k++)
      %line = %line SPC whoIs(%ids[%k]) @ tagOf(%ids[%k]) @ whoIs(%ids[%k] + 0) @ whoIs(%ids[(%k + 1) % 6] - 1 + 1);
echo(%line);
%ids[2].delete();
%ids[3].setName("NamedDelta");
echo(whoIs(%ids[1]) @ "|" @ whoIs(%ids[2]) @ "|" @ tagOf(%ids[2]) @ "|" @ whoIs(%ids[3]) @ "|" @ whoIs(%ids[4]));
%ids[2] = new ScriptObject() { class = "Delta"; tag = "again"; };
echo(whoIs(%ids[2]) SPC tagOf(%ids[2]) SPC (%ids[2] > %ids[5]));
// The trace prints the id's text, which the call never made.
trace(true);
echo(strreplace(whoIs(%ids[1]), %ids[1], "ID"));
trace(false);
// An object that deletes itself in its method; the same site then finds nothing.
%doomed = new ScriptObject() { class = "Delta"; tag = "doomed"; };
for (%k = 0; %k < 2; %k++)
   echo(%doomed.suicide() @ "|" @ %doomed.who() @ "|" @ %doomed.tag @ "|");
// Integers that are no object's id: zero, negative (read as names), past every id.
echo(whoIs(0) @ "|" @ whoIs(-1) @ "|" @ whoIs(2000000000) @ "|" @ tagOf(-5) @ "|");
// A holder's field gives the id; fields written through an integer id.
%holder = new ScriptObject() { target = %ids[4]; };
echo(%holder.target.who() SPC %holder.target.tag);
%holder.target.tag = "changed";
%ids[4].extra = 12;
echo(%holder.target.who() SPC %ids[4].extra + 1 SPC tagOf(%holder.target));
for (%k = 0; %k < 6; %k++)
   if (isObject(%ids[%k]))
      %ids[%k].delete();
%holder.delete();
// An id's text read from a field finds its object; "this" is the text as given, whether or not it is
// the id's own "%d" text.
function Delta::self(%this) { return (%this $= $keptId) SPC strlen(%this) - strlen($keptId) SPC %this - $keptId SPC %this.tag; }
function callSelf(%target) { return %target.self(); }
$keptId = new ScriptObject() { class = "Delta"; tag = "kept"; };
%holder = new ScriptObject() { plain = $keptId; padded = "00" @ $keptId; };
for (%k = 0; %k < 2; %k++)
   echo(%holder.plain.self() SPC "|" SPC %holder.padded.self() SPC "|" SPC callSelf(%holder.plain) SPC "|" SPC
        callSelf(%holder.padded) SPC "|" SPC callSelf(%holder.plain));
// A method redefined, or given by a package, while the site keeps the id's object.
function Delta::swap(%this) { return "first"; }
function callSwap(%target) { return %target.swap(); }
%line = callSwap($keptId) SPC callSwap($keptId);
eval("function Delta::swap(%this) { return \"second\"; }");
%line = %line SPC callSwap($keptId);
package SwapPackage { function Delta::swap(%this) { return "packaged"; } };
activatePackage(SwapPackage);
%line = %line SPC callSwap($keptId);
deactivatePackage(SwapPackage);
echo(%line SPC callSwap($keptId));
$keptId.delete();
%holder.delete();
