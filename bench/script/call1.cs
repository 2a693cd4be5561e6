// One-argument calls: one million calls of a small script function.
function next(%x)
{
   return (%x * 3 + 1) % 1009;
}

function calls(%n)
{
   %v = 0;
   for (%i = 0; %i < %n; %i++)
      %v = next(%v);
   return %v;
}

%n = $Game::argc > 2 ? $Game::argv2 : 1000000;
%start = getRealTime();
%result = calls(%n);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
