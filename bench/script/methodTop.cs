// method.cs with its loop in the file's top-level code: one million method calls (or the first
// argument) on a script object whose name a local holds.
new ScriptObject(BenchCounter) { class = "Counter"; };

function Counter::step(%this, %v)
{
   return (%v * 7 + 1) % 1000;
}

%n = $Game::argc > 2 ? $Game::argv2 : 1000000;
%obj = BenchCounter;
%start = getRealTime();
%v = 0;
%t = 0;
for (%i = 0; %i < %n; %i++)
{
   %v = %obj.step(%v);
   %t = (%t + %v) % 1000003;
}
echo("ms " @ getRealTime() - %start);
echo("result " @ %t);
quit();
