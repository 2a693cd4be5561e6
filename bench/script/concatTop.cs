// concat.cs with its loop in the file's top-level code: a 100,000-character string built one
// character at a time.
%start = getProcessorTime();
%s = "";
for (%i = 0; %i < 100000; %i++)
   %s = %s @ %i % 10;
%result = strlen(%s) @ " " @ getSubStr(%s, 54321, 12);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
