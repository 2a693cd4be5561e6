// sum.cs with its loop in the file's top-level code: 3 million steps (or the first argument).
%n = $Game::argc > 2 ? $Game::argv2 : 3000000;
%start = getRealTime();
%s = 0;
for (%i = 0; %i < %n; %i++)
{
   %s = %s + %i;
   if (%s >= 4000000)
      %s -= 4000000;
}
%result = %s % 1000003;
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
