// Method calls on an object whose id a local variable holds: 500,000 calls (or the first argument).
function Counter::step(%this, %v)
{
   return (%v * 7 + 1) % 1000;
}

function calls(%obj, %n)
{
   %x = 0;
   %t = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %x = %obj.step(%x);
      %t = (%t + %x) % 1000003;
   }
   return %t;
}

%n = $Game::argc > 2 ? $Game::argv2 : 500000;
%obj = new ScriptObject() { class = "Counter"; };
%start = getRealTime();
%result = calls(%obj, %n);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
