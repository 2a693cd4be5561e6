// Reading and writing a global and a local variable, 3 million steps.
function vars(%n)
{
   $Bench::g = 0;
   %l = 0;
   for (%i = 0; %i < %n; %i++)
   {
      $Bench::g = ($Bench::g + %i) % 65521;
      %l = (%l + $Bench::g) % 65521;
   }
   return %l @ " " @ $Bench::g;
}

%start = getProcessorTime();
%result = vars(3000000);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
