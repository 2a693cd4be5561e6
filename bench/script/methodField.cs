// Method calls on an object whose id a field of another object holds: 500,000 calls (or the first
// argument).
function Counter::step(%this, %v)
{
   return (%v * 7 + 1) % 1000;
}

function calls(%holder, %n)
{
   %x = 0;
   %t = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %x = %holder.target.step(%x);
      %t = (%t + %x) % 1000003;
   }
   return %t;
}

%n = $Game::argc > 2 ? $Game::argv2 : 500000;
%holder = new ScriptObject() { target = new ScriptObject() { class = "Counter"; }; };
%start = getRealTime();
%result = calls(%holder, %n);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
