// 100,000 named script objects with a class: made, each found by name and asked for a field, deleted.
function BenchNamed::weight(%this)
{
   return %this.index % 7;
}

%n = $Game::argc > 2 ? $Game::argv2 : 100000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%start = getProcessorTime();
for (%i = 0; %i < %n; %i++)
   new ScriptObject("BenchName" @ %i) { class = "BenchNamed"; index = %i; };
%made = getProcessorTime();
%sum = 0;
for (%i = 0; %i < %n; %i++)
   %sum = (%sum + ("benchname" @ %i).weight()) % 1000003;
%found = getProcessorTime();
for (%i = 0; %i < %n; %i++)
   ("BenchName" @ %i).delete();
%end = getProcessorTime();
echo("phases made " @ %made - %start @ " found " @ %found - %made @ " deleted " @ %end - %found);
echo("ms " @ %end - %start);
echo("result " @ %sum SPC isObject(BenchName5));
quit();
