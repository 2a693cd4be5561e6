// call1.cs with its loop in the file's top-level code: one million calls (or the first argument) of
// a small script function.
function next(%x)
{
   return (%x * 3 + 1) % 1009;
}

%n = $Game::argc > 2 ? $Game::argv2 : 1000000;
%start = getRealTime();
%v = 0;
for (%i = 0; %i < %n; %i++)
   %v = next(%v);
echo("ms " @ getRealTime() - %start);
echo("result " @ %v);
quit();
