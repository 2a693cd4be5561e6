// Method calls whose object and arguments are variables, or whose last argument is a variable after
// others pushed (a field's id, an array element), meet objects, arguments and methods that change
// between calls of the same site.
function Eta::two(%this, %a) { return %this.tag @ ":" @ %a; }
function Eta::three(%this, %a, %b) { return %this.tag @ ":" @ %a @ "," @ %b @ "," @ %this; }
function Eta::fewer(%this) { return %this.tag @ "<" @ %this; }
function Eta::more(%this, %a, %b, %c) { return %this.tag @ ">" @ %a @ "," @ %b @ "," @ %c @ "," @ isObject(%c); }
function Eta::global(%this, $etaArg) { return %this.tag @ "$" @ $etaArg; }
function Eta::nested(%this, %a) { return %a <= 0 ? %this.tag : %this.nested(%a - 1) @ %a; }
function Eta::where(%this, %a) { backtrace(); return %a; }

function callTwo(%obj, %a) { return %obj.two(%a); }
function callThree(%obj, %a, %b) { return %obj.three(%a, %b); }
function callFewer(%obj, %a) { return %obj.fewer(%a); }
function callMore(%obj, %a) { return %obj.more(%a); }
function callGlobal(%obj, %a) { return %obj.global(%a); }
function callField(%holder, %a) { return %holder.target.two(%a); }
function callUnset(%obj) { return %obj.two(%never); }
function callElement(%k, %a)
{
   %objs[0] = $etaFirst;
   %objs[1] = $etaSecond;
   return %objs[%k].three(%k, %a);
}
function callAll(%obj, %a, %b)
{
   return callTwo(%obj, %a) SPC callThree(%obj, %a, %b) SPC callFewer(%obj, %a) SPC callMore(%obj, %a) SPC
          callGlobal(%obj, %a);
}

$etaFirst = new ScriptObject(EtaOne) { class = "Eta"; tag = "one"; };
$etaSecond = new ScriptObject() { class = "Eta"; tag = "two"; };
%holder = new ScriptObject() { target = $etaFirst; };
%first = $etaFirst;
// Each line: the object as an id and as a name, the arguments integers, names, texts, floats, empty.
%args = "7" TAB "-3" TAB "EtaOne" TAB "a text" TAB "2.5" TAB "" TAB "0x10";
for (%round = 0; %round < 2; %round++)
   for (%i = 0; %i < getFieldCount(%args); %i++)
   {
      %a = getField(%args, %i);
      if (%i < 2)
         %a = %a + 0;
      if (%i == 4)
         %a = %a * 1;
      echo(callAll(%first, %a, %i) SPC "|" SPC callAll(EtaOne, %a, EtaOne) SPC "|" SPC callField(%holder, %a) SPC
           callElement(%round, %a));
   }
echo(callUnset(%first) SPC callTwo($etaUnset, 1) SPC callThree(%first, EtaOne.getId(), 1.0));

// Through the same sites: the method redefined (here and in another block), given by a package and
// given back.
function Eta::two(%this, %a) { return "redefined" SPC %this.tag SPC %a; }
echo(callTwo(%first, 1) SPC callTwo(EtaOne, 2) SPC callField(%holder, 3));
package EtaPackage { function Eta::two(%this, %a) { return "packaged" SPC %this.tag SPC %a; } };
activatePackage(EtaPackage);
echo(callTwo(%first, 1) SPC callTwo(EtaOne, 2) SPC callField(%holder, 3));
deactivatePackage(EtaPackage);
echo(callTwo(%first, 1) SPC callTwo(EtaOne, 2) SPC callField(%holder, 3));
eval("function Eta::two(%this, %a) { return \"evaluated\" SPC %this.tag SPC %a; }");
echo(callTwo(%first, 1) SPC callTwo(EtaOne, 2) SPC callField(%holder, 3));
function Eta::two(%this, %a) { return "again" SPC %this.tag SPC %a; }
echo(callTwo($etaSecond, 4) SPC %first.nested(3) SPC %first.where(1));
// Recursion through one site past the nesting limit, unwound; the same site is used again after.
function Eta::tooDeep(%this, %n) { %m = %n + 1; return %n < 0 ? %n : %this.tooDeep(%m) @ "x"; }
echo("deep" SPC strlen(%first.tooDeep(1)) SPC %first.tooDeep(-1) SPC callTwo(%first, 8));
// One site meeting a script method and a native one of the same name in turn.
function Eta::getName(%this) { return "eta" SPC %this.tag; }
function nameOf(%obj) { return %obj.getName(); }
%native = new ScriptObject(EtaNative) { tag = "native"; };
for (%k = 0; %k < 3; %k++)
   echo(nameOf(%first) SPC nameOf(%native) SPC nameOf(EtaNative) SPC nameOf(EtaOne));
%native.delete();
// The objects renamed, deleted and made again while variables keep their ids and names.
EtaOne.setName("EtaMoved");
echo(callTwo(%first, 1) @ "|" @ callTwo(EtaOne, 2) @ "|" @ callTwo(EtaMoved, 3));
new ScriptObject(EtaOne) { class = "Eta"; tag = "newer"; };
echo(callTwo(%first, 1) @ "|" @ callTwo(EtaOne, 2) @ "|" @ callField(%holder, 3));
%first.delete();
echo(callTwo(%first, 1) @ "|" @ callTwo(EtaMoved, 2) @ "|" @ callField(%holder, 3) @ "|" @ callElement(0, 4));
%holder.target = EtaOne.getId();
echo(callTwo(EtaOne, 2) @ "|" @ callField(%holder, 3));
// The field holding a name, an id's text with a leading zero, nothing, then the id again.
%targets = "EtaOne" TAB "0" @ EtaOne.getId() TAB "" TAB EtaOne.getId();
for (%i = 0; %i < getFieldCount(%targets); %i++)
{
   %holder.target = getField(%targets, %i);
   echo(callField(%holder, %i) @ "|" @ callField(%holder, "text " @ %i) @ "|");
}
// The object's class changed to one without the method, and the trace watching the same sites.
%plain = new ScriptObject() { tag = "plain"; };
echo(callTwo(%plain, 1) @ "|" @ callThree(%plain, 1, 2) @ "|");
trace(true);
echo(callTwo(EtaOne, 5) SPC callElement(1, 6));
trace(false);
EtaOne.delete();
$etaSecond.delete();
%plain.delete();
%holder.delete();
