// arrays.cs with its loops in the file's top-level code: 2 million steps (or the first argument),
// each writing one element of a 10,000-element global array and reading another.
%n = $Game::argc > 2 ? $Game::argv2 : 2000000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%start = getProcessorTime();
for (%i = 0; %i < 10000; %i++)
   $a[%i] = %i;
%t = 0;
for (%i = 0; %i < %n; %i++)
{
   $a[%i % 10000] = %t % 1000;
   %t = (%t + $a[(%i * 7) % 10000]) % 1000003;
}
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %t);
quit();
