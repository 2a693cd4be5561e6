// Array variables: 200,000 steps, each writing one element of a 10,000-element global array and
// reading another (400,000 element accesses).
function arrays(%n)
{
   for (%i = 0; %i < 10000; %i++)
      $a[%i] = %i;
   %t = 0;
   for (%i = 0; %i < %n; %i++)
   {
      $a[%i % 10000] = %t % 1000;
      %t = (%t + $a[(%i * 7) % 10000]) % 1000003;
   }
   return %t;
}

%start = getRealTime();
%result = arrays(200000);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
