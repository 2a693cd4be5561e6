// Recursive calls: fib(27).
function fib(%n)
{
   if (%n < 2)
      return %n;
   return fib(%n - 1) + fib(%n - 2);
}

%n = $Game::argc > 2 ? $Game::argv2 : 27;
%start = getRealTime();
%result = fib(%n);
echo("ms " @ getRealTime() - %start);
echo("result " @ %result);
quit();
