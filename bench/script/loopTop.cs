// loop.cs with its loop in the file's top-level code: 10 million steps (or the first argument).
%n = $Game::argc > 2 ? $Game::argv2 : 10000000;
%start = getRealTime();
%s = 0;
for (%i = 0; %i < %n; %i++)
   %s = (%s + %i * 3) % 1000003;
echo("ms " @ getRealTime() - %start);
echo("result " @ %s);
quit();
