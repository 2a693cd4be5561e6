// vars.cs with its loop in the file's top-level code: a global and a local, 3 million steps.
%start = getProcessorTime();
$Bench::g = 0;
%l = 0;
for (%i = 0; %i < 3000000; %i++)
{
   $Bench::g = ($Bench::g + %i) % 65521;
   %l = (%l + $Bench::g) % 65521;
}
%result = %l @ " " @ $Bench::g;
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
