// fields.cs with its loop in the file's top-level code: three field reads and two writes a step,
// 1 million steps (or the first argument).
%n = $Game::argc > 2 ? $Game::argv2 : 1000000;
%o = new ScriptObject() { total = 0; step = 1; delta = 7; };
%o = %o.getId();
%start = getRealTime();
for (%i = 0; %i < %n; %i++)
{
   %o.total = (%o.total + %o.step * 3) % 1000003;
   %o.step = (%o.step + %o.delta) % 1000;
}
%result = %o.total;
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
