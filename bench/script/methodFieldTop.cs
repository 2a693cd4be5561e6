// methodField.cs with its loop in the file's top-level code: 500,000 method calls (or the first
// argument) on an object whose id a field of another object holds.
function Counter::step(%this, %v)
{
   return (%v * 7 + 1) % 1000;
}

%n = $Game::argc > 2 ? $Game::argv2 : 500000;
%holder = new ScriptObject() { target = new ScriptObject() { class = "Counter"; }; };
%start = getRealTime();
%x = 0;
%t = 0;
for (%i = 0; %i < %n; %i++)
{
   %x = %holder.target.step(%x);
   %t = (%t + %x) % 1000003;
}
echo("ms " @ getRealTime() - %start);
echo("result " @ %t);
quit();
