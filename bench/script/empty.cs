// An empty loop of 10 million steps: the cost of the loop test and step alone.
function spin(%n)
{
   for (%i = 0; %i < %n; %i++)
   {
   }
   return %i | 0;
}

%start = getRealTime();
%result = spin(10000000);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
