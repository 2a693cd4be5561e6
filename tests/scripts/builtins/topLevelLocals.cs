// Locals of a file's top-level code: the same statements give the same values at top level as in a
// function body, and the file's locals are its frame's variables by name too (eval, an exec'd file,
// computed names), whether the file runs in a frame of its own or in the one of its exec's caller.
function Counter::step(%this, %v)
{
   return (%v * 7 + %this.add) % 1000;
}

function inFunction(%obj)
{
   %s = 0;
   for (%i = 0; %i < 20; %i++)
      %s = (%s + %i * 3) % 101;
   %x = 1;
   for (%i = 0; %i < 5; %i++)
      %x = %obj.step(%x);
   %obj.total = 0;
   for (%i = 0; %i < 5; %i++)
      %obj.total = (%obj.total + %obj.add * 3) % 1000;
   %f = 1.5;
   %f += 2;
   %f *= 3;
   %n = %f - 1;
   %a[1] = "one";
   %a[2] = %a1 @ "+";
   %t = "text";
   %t = %t @ %a2;
   %down = 3;
   while (%down > 0)
      %down--;
   return %s SPC %x SPC %obj.total SPC %f SPC %n SPC %a2 SPC %t SPC %i SPC %down SPC "[" @ %never @ "]";
}

%obj = new ScriptObject() { class = "Counter"; add = 3; };
echo("function: " @ inFunction(%obj));

%s = 0;
for (%i = 0; %i < 20; %i++)
   %s = (%s + %i * 3) % 101;
%x = 1;
for (%i = 0; %i < 5; %i++)
   %x = %obj.step(%x);
%obj.total = 0;
for (%i = 0; %i < 5; %i++)
   %obj.total = (%obj.total + %obj.add * 3) % 1000;
%f = 1.5;
%f += 2;
%f *= 3;
%n = %f - 1;
%a[1] = "one";
%a[2] = %a1 @ "+";
%t = "text";
%t = %t @ %a2;
%down = 3;
while (%down > 0)
   %down--;
echo("top level: " @ %s SPC %x SPC %obj.total SPC %f SPC %n SPC %a2 SPC %t SPC %i SPC %down SPC "[" @ %never @ "]");

// Text evaluated here shares the file's locals, the ones it names later too.
%shared = 1;
eval("%shared++; %fromEval = \"eval\";");
echo("eval: " @ %shared SPC %fromEval);
%fromEval = %fromEval @ "+file";
echo("eval again: " @ eval("return %fromEval;"));

// A computed name and the plain one are one variable.
%cell[3] = 7;
echo("computed: " @ %cell3);
%cell3++;
echo("computed again: " @ %cell[3]);

// An exec'd file runs in this frame.
%file = new FileObject();
%file.openForWrite("scratch/topLevelPart.cs");
%file.writeLine("%fromPart = %shared * 10;");
%file.writeLine("%shared = \"part\";");
%file.close();
%file.delete();
%shared = 4;
exec("scratch/topLevelPart.cs");
echo("exec: " @ %shared SPC %fromPart);
%obj.delete();
