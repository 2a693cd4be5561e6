// One method call site meeting changing objects: its text after the object was deleted, renamed or
// replaced, names and ids in turn, and the method redefined between calls.
function Site::who(%this)
{
   return %this.getName() SPC %this.tag;
}

function callWho(%target)
{
   return %target.who();
}

new ScriptObject(SiteA) { class = "Site"; tag = "first"; };
echo(callWho("SiteA"));
SiteA.delete();
echo(callWho("SiteA") @ "|");
new ScriptObject(SiteA) { class = "Site"; tag = "second"; };
echo(callWho("SiteA"));
%id = SiteA.getId();
echo(callWho(%id));
SiteA.setName("SiteB");
echo(callWho("SiteA") @ "|" SPC callWho("SiteB"));
echo(callWho(%id));

function Site::who(%this)
{
   return "redefined" SPC %this.tag;
}
echo(callWho(%id));

new ScriptObject(SiteA) { class = "Site"; tag = "third"; };
new ScriptObject(SiteA) { class = "Site"; tag = "newest"; };
echo(callWho("SiteA") SPC "/" SPC callWho("sitea"));
echo(callWho("NeverNamed") @ "|");
echo(callWho(999999) @ "|");
