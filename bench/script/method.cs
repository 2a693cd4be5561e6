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
%start = getRealTime();
%result = calls(BenchCounter, %n);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
