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
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%start = getProcessorTime();
%result = calls(%n);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
