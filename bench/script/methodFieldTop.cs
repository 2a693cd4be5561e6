// methodField.cs with its loop in the file's top-level code: 500,000 method calls (or the first
// argument) on an object whose id a field of another object holds.
function Counter::step(%this, %v)
{
   return (%v * 7 + 1) % 1000;
}

%n = $Game::argc > 2 ? $Game::argv2 : 500000;
if (%n > 16777216)
{
   // Numbers in variables are 32-bit floats: a count past 2^24 stops growing and the loop never ends.
   echo("The size " @ %n @ " is past 16777216, the largest count a script variable holds exactly; give a smaller one.");
   quit();
   return;
}
%holder = new ScriptObject() { target = new ScriptObject() { class = "Counter"; }; };
%start = getProcessorTime();
%x = 0;
%t = 0;
for (%i = 0; %i < %n; %i++)
{
   %x = %holder.target.step(%x);
   %t = (%t + %x) % 1000003;
}
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %t);
quit();
