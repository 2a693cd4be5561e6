// fields.cs with its loop in the file's top-level code: three field reads and two writes a step,
// 1 million steps (or the first argument).
%n = $Game::argc > 2 ? $Game::argv2 : 1000000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%o = new ScriptObject() { total = 0; step = 1; delta = 7; };
%o = %o.getId();
%start = getProcessorTime();
for (%i = 0; %i < %n; %i++)
{
   %o.total = (%o.total + %o.step * 3) % 1000003;
   %o.step = (%o.step + %o.delta) % 1000;
}
%result = %o.total;
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
