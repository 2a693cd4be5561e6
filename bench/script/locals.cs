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

%start = getRealTime();
%result = locals(3000000);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
