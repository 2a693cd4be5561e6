// 100,000 named script objects with a class: made, each found by name and asked for a field, deleted.
function BenchNamed::weight(%this)
{
   return %this.index % 7;
}

%n = $Game::argc > 2 ? $Game::argv2 : 100000;
%start = getRealTime();
for (%i = 0; %i < %n; %i++)
   new ScriptObject("BenchName" @ %i) { class = "BenchNamed"; index = %i; };
%made = getRealTime();
%sum = 0;
for (%i = 0; %i < %n; %i++)
   %sum = (%sum + ("benchname" @ %i).weight()) % 1000003;
%found = getRealTime();
for (%i = 0; %i < %n; %i++)
   ("BenchName" @ %i).delete();
%end = getRealTime();
echo("phases made " @ %made - %start @ " found " @ %found - %made @ " deleted " @ %end - %found);
echo("ms " @ %end - %start);
echo("result " @ %sum SPC isObject(BenchName5));
quit();
