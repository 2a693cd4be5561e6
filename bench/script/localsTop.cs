// locals.cs with its loop in the file's top-level code: 3 million steps of increments on three locals.
%start = getProcessorTime();
%a = 0;
%b = 0;
for (%i = 0; %i < 3000000; %i++)
{
   %a++;
   %b += 2;
}
%result = (%a + %b) | 0;
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
