// A 100,000-character string built one character at a time.
function build(%n)
{
   %s = "";
   for (%i = 0; %i < %n; %i++)
      %s = %s @ %i % 10;
   return strlen(%s) @ " " @ getSubStr(%s, 54321, 12);
}

%start = getProcessorTime();
%result = build(100000);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
