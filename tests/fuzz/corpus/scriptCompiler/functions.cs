// Functions, returns, recursion and default-free parameters.
function fact(%n)
{
   if (%n <= 1)
      return 1;
   return %n * fact(%n - 1);
}

function noArgs() { return; }

function many(%a, %b, %c, %d, %e, %f, %g, %h, %i, %j)
{
   return %a @ %b SPC %c TAB %d NL %e @ %f @ %g @ %h @ %i @ %j;
}

$result = fact(10);
echo(many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
