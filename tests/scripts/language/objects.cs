// Object creation with fields, sub-objects, copying and failures.
%obj = new ScriptObject(First)
{
   count = 3;
   label = "first" @ "-label";
   list[0] = "a";
   list[1, 2] = "b";
};
echo(%obj == First.getId());
echo(First.count SPC First.label SPC First.list0 SPC First.list1_2);
First.count += 4;
First.count++;
First.extra = "dynamic";
echo(First.count SPC First.extra SPC First.getFieldValue("extra"));
echo(First.noField @ "|");

new ScriptObject(Second : First)
{
   label = "second";
};
echo(Second.count SPC Second.label SPC Second.extra);

%group = new SimGroup(Holder)
{
   new ScriptObject(Inner1) { value = 1; };
   new ScriptObject(Inner2) { value = 2; };
};
echo(Holder.getCount() SPC (Inner1.getGroup() == Holder.getId()) SPC Holder.getObject(1).value);

%bad = new NoSuchClass(Nope) { field = 1; };
echo("bad:" SPC %bad SPC isObject(Nope));
echo(isObject(First) SPC isObject(Second) SPC isObject("") SPC isObject(0));

%anon = new ScriptObject();
echo(%anon.getName() @ "|" @ (%anon > 0));
%anon.delete();
Holder.delete();
echo(isObject(Inner1));
First.delete();
Second.delete();

// Fields through an id a variable holds: the object the id names now, the field's name in any case,
// an empty index naming the field itself.
%a = new ScriptObject() { v = "one"; };
%b = new ScriptObject() { v = "two"; };
%ida = %a.getId();
echo(%ida.v SPC %ida.V SPC %ida.v[""] SPC %b.v SPC %ida.v);
%ida.v[""] = "uno";
%ida.W = "dos";
echo(%a.v SPC %a.w SPC %a.getDynamicFieldCount());
%a.delete();
echo("[" @ %ida.v @ "]" SPC %b.v);
%ida = %b.getId();
echo(%ida.v);
%b.delete();
// Fields of more objects than the kept ids, read in turn through their ids while objects go and fields change.
for (%k = 0; %k < 20; %k++)
   %many[%k] = new ScriptObject() { tag = %k; };
for (%round = 0; %round < 3; %round++)
{
   %line = "";
   for (%k = 0; %k < 20; %k++)
      %line = %line SPC (isObject(%many[%k]) ? %many[%k].tag : "-") @ %many[(%k * 7) % 20].tag;
   echo(%line);
   %many[%round * 5 + 3].delete();
   %many[%round + 16].tag = "x";
}
for (%k = 0; %k < 20; %k++)
   if (isObject(%many[%k]))
      %many[%k].delete();

// Fields as call arguments: an id's own text may go on as its number, so every text is checked as it
// reaches a script function, a native one and a method call's object.
function showArg(%v)
{
   return "[" @ %v @ "]" @ (%v + 1) @ (%v $= "0" ? "z" : "");
}
function Alpha::tagged(%this, %v)
{
   return %this.tag @ ":" @ %v;
}
%h = new ScriptObject() { t = new ScriptObject() { class = "Alpha"; tag = "a"; }; };
%values = "12 0 007 -5 2147483647 2147483648 12a 1e3 99999999999 +3";
for (%k = 0; %k < getWordCount(%values); %k++)
{
   %h.f = getWord(%values, %k);
   echo(showArg(%h.f) SPC strlen(%h.f) SPC %h.t.tagged(%h.f));
}
%h.f = " 12";
echo(showArg(%h.f) SPC strlen(%h.f) SPC showArg(%h.none) SPC showArg(NoSuchObject.f));
%h.t.getId().tag = "b";
%h.t = %h.t.getId();
echo(%h.t.tagged(%h.t) $= (%h.t.tag @ ":" @ %h.t));
%h.t.delete();
%h.t = 0;
echo(%h.t.tagged(1) @ "|");
%h.delete();

// A field set from a braced list takes the first value; the others are never run.
function listValue(%v)
{
   echo("list value " @ %v @ " ran");
   return %v;
}
%l = new ScriptObject();
%l.f = { listValue(1), listValue(2), listValue(3) };
echo("list " @ %l.f @ "|" @ %l.f1 @ "|" @ %l.f2 @ "|" @ (%l.g = { "x", listValue(4) }));
%l.delete();
