// Local variables: 3 million steps of increments on three locals.
function locals(%n)
{
   %a = 0;
   %b = 0;
   for (%i = 0; %i < %n; %i++)
   {
      %a++;
      %b += 2;
   }
   return (%a + %b) | 0;
}

%start = getProcessorTime();
%result = locals(3000000);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
