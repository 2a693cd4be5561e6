// empty.cs with its loop in the file's top-level code: 10 million empty steps.
%start = getProcessorTime();
for (%i = 0; %i < 10000000; %i++)
{
}
%result = %i | 0;
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
