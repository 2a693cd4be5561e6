// call1.cs with its loop in the file's top-level code: one million calls (or the first argument) of
// a small script function.
function next(%x)
{
   return (%x * 3 + 1) % 1009;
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
%v = 0;
for (%i = 0; %i < %n; %i++)
   %v = next(%v);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %v);
quit();
