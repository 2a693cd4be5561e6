// Integer arithmetic in a loop of 10 million steps.
function loop(%n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i++)
      %s = (%s + %i * 3) % 1000003;
   return %s;
}

%n = $Game::argc > 2 ? $Game::argv2 : 10000000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%start = getProcessorTime();
%result = loop(%n);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
