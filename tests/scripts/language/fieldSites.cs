// One field read or write in the code meeting many objects and changes: every line of this file reads
// and writes through the same few sites, so each must see what the objects hold now.
function readText(%o) { return %o.f; }
function readFloat(%o) { return %o.f + 0.5; }
function readInt(%o) { return %o.f | 0; }
function readArg(%o) { return showArg(%o.f); }
function showArg(%v) { return "[" @ %v @ "]" @ (%v + 1); }
function readAll(%o) { return readText(%o) SPC readFloat(%o) SPC readInt(%o) SPC readArg(%o); }
function write(%o, %v) { %o.f = %v; }
function readAt(%o, %i) { return %o.f[%i]; }
function writeAt(%o, %i, %v) { %o.f[%i] = %v; }

// Added, changed, removed and added again between two reads of one site, by the site itself, by
// another site, by a method and by a copy.
%a = new ScriptObject();
echo(readAll(%a) @ "|");
write(%a, 12);
echo(readAll(%a));
%a.f = "007";
echo(readAll(%a));
%a.setFieldValue(f, "2147483648");
echo(readAll(%a));
write(%a, "");
echo(readAll(%a) @ "|" @ %a.getDynamicFieldCount());
%a.g = 1;
%a.f = 1030;
echo(readAll(%a) SPC %a.getDynamicFieldCount());
%a.setFieldValue(f, "");
%a.setFieldValue(f, "back");
echo(readAll(%a));
%a.setName("Source");
%b = new ScriptObject(Copied : Source) { g = 2; };
echo(readAll(%b) SPC %b.g);
write(%b, "own");
echo(readText(%a) SPC readText(%b));

// Deleted, and a new object made in its place (often at the same address), read through the same sites.
for (%round = 0; %round < 4; %round++)
{
   %old = %a;
   %a.delete();
   %a = new ScriptObject();
   if (%round % 2)
      %a.f = "round" @ %round;
   echo(isObject(%old) SPC readAll(%old) @ "|" SPC readAll(%a) @ "|");
}
Copied.delete();

// The same sites read twelve objects in turn while some are deleted, renamed and changed.
for (%k = 0; %k < 12; %k++)
   %many[%k] = new ScriptObject() { f = 100 + %k; };
for (%round = 0; %round < 3; %round++)
{
   %line = "";
   %sum = 0;
   for (%k = 0; %k < 12; %k++)
   {
      %line = %line SPC readText(%many[%k]);
      %sum += readInt(%many[(%k * 5) % 12]) + readFloat(%many[%k]);
   }
   echo(%line SPC %sum);
   %many[%round * 4 + 1].delete();
   write(%many[%round + 2], "x" @ %round);
   %many[%round + 6].setName("Named" @ %round);
   %many[(%round + 10) % 12].f = "";
}
for (%k = 0; %k < 12; %k++)
   if (isObject(%many[%k]))
      %many[%k].delete();

// Registered fields: read and written through their console types, never kept as text (a string
// field keeps the case of the first text of its letters).
%c = new ScriptObject();
write(%c.getId(), "FieldSitesClass");
%c.superClass = "fieldsitesclass";
echo(%c.superClass SPC readText(%c) SPC %c.getDynamicFieldCount());
%c.superClass = "";
echo(%c.superClass @ "|" @ %c.class @ "|");
%c.class = "FieldSitesOther";
echo(%c.class SPC %c.getClassName() SPC %c.getDynamicFieldCount());

// Indexed fields are the dynamic fields of the joined names.
writeAt(%c, 1, "one");
writeAt(%c, "", "none");
echo(readAt(%c, 1) SPC %c.f1 SPC readAt(%c, 2) @ "|" SPC readAt(%c, "") SPC readText(%c));
%c.f1 = "changed";
echo(readAt(%c, 1) SPC readAt(%c, "1"));
%c.delete();

// A field holding an id, read into a variable and used as the object, a text and a number.
%target = new ScriptObject() { f = "target"; };
%h = new ScriptObject() { t = %target; };
for (%round = 0; %round < 2; %round++)
{
   %v = %h.t;
   echo(%v.f SPC strlen(%v) - strlen(%target) SPC (%v $= %target) SPC (%v - %target) SPC (%v @ "" $= %target.getId()) @ "|" @ (%v.getId() == %target.getId()) @ "|");
   %h.t = "0" @ %target;
}
%target.delete();
%v = %h.t;
echo(%v.f @ "|" @ strlen(%v) - strlen(%target));
%h.delete();

// No object.
echo(readAll(0) @ "|" SPC readAll(NoSuchObject) @ "|");
write(NoSuchObject, 3);
