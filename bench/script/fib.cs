// Recursive calls: fib(27).
function fib(%n)
{
   if (%n < 2)
      return %n;
   return fib(%n - 1) + fib(%n - 2);
}

%n = $Game::argc > 2 ? $Game::argv2 : 27;
%start = getProcessorTime();
%result = fib(%n);
echo("ms " @ getProcessorTime() - %start);
echo("result " @ %result);
quit();
