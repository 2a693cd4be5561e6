// Functions, parameters, recursion and runaway recursion.
function fib(%n)
{
   if (%n < 2)
      return %n;
   return fib(%n - 1) + fib(%n - 2);
}
echo(fib(20));

function fact(%n)
{
   return %n <= 1 ? 1 : %n * fact(%n - 1);
}
echo(fact(10));

function params($globalParam, %b, %c)
{
   return %b @ "," @ %c @ "," @ $globalParam;
}
echo(params("g"));
echo(params(1, 2, 3, 4, 5));
echo($globalParam);

function noValue()
{
   %x = 1;
   return;
}
echo("[" @ noValue() @ "]");

function empty() {}
echo("[" @ empty() @ "]");

function locals(%a)
{
   %b = %a * 2;
   return %b;
}
%b = "outer";
echo(locals(4) SPC %b);

function forever(%n)
{
   return forever(%n + 1) @ ".";
}
echo("[" @ forever(0) @ "]");
echo("still running" SPC fib(10));
echo(call("fact", 5));
echo(isFunction("fib") SPC isFunction("noSuchFunction"));
noSuchFunction(1, 2);
