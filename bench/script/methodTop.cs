// method.cs with its loop in the file's top-level code: one million method calls (or the first
// argument) on a script object whose name a local holds.
new ScriptObject(BenchCounter) { class = "Counter"; };

function Counter::step(%this, %v)
{
   return (%v * 7 + 1) % 1000;
}

%n = $Game::argc > 2 ? $Game::argv2 : 1000000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%obj = BenchCounter;
%start = getProcessorTime();
%v = 0;
%t = 0;
for (%i = 0; %i < %n; %i++)
{
   %v = %obj.step(%v);
   %t = (%t + %v) % 1000003;
}
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %t);
quit();
