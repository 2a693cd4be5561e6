// Method calls on objects whose ids the elements of a local array hold, four in turn: 500,000 calls
// (or the first argument).
function Counter::step(%this, %v)
{
   return (%v * 7 + %this.add) % 1000;
}

function calls(%n)
{
   for (%k = 0; %k < 4; %k++)
      %objs[%k] = new ScriptObject() { class = "Counter"; add = %k + 1; };
   %x = 0;
   %t = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %x = %objs[%i % 4].step(%x);
      %t = (%t + %x) % 1000003;
   }
   return %t;
}

%n = $Game::argc > 2 ? $Game::argv2 : 500000;
%start = getRealTime();
%result = calls(%n);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
