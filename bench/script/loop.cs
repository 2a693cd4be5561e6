// Integer arithmetic in a loop of 10 million steps.
function loop(%n)
{
   %s = 0;
   for (%i = 0; %i < %n; %i++)
      %s = (%s + %i * 3) % 1000003;
   return %s;
}

%start = getRealTime();
%result = loop(10000000);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
