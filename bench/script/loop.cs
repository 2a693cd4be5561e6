// Integer arithmetic in a loop of 10 million steps.
function loop(%n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i++)
      %s = (%s + %i * 3) % 1000003;
   return %s;
}

%n = $Game::argc > 2 ? $Game::argv2 : 10000000;
%start = getRealTime();
%result = loop(%n);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
