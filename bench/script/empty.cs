// An empty loop of 10 million steps: the cost of the loop test and step alone.
function spin(%n)
{
   for (%i = 0; %i < %n; %i++)
   {
   }
   return %i | 0;
}

%start = getProcessorTime();
%result = spin(10000000);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
