// One million method calls on a script object.
new ScriptObject(BenchCounter) { class = "Counter"; };

function Counter::step(%this, %v)
{
   return (%v * 7 + 1) % 1000;
}

function calls(%obj, %n)
{
   %v = 0;
   %t = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %v = %obj.step(%v);
      %t = (%t + %v) % 1000003;
   }
   return %t;
}

%n = $Game::argc > 2 ? $Game::argv2 : 1000000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%start = getProcessorTime();
%result = calls(BenchCounter, %n);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
