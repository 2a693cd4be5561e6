// Packages override functions and stack; Parent reaches the earlier definition.
function greet(%who)
{
   return "hello" SPC %who;
}
function callGreet()
{
   return greet("world");
}
package Loud
{
   function greet(%who)
   {
      return strupr(Parent::greet(%who)) @ "!";
   }
};
package Polite
{
   function greet(%who)
   {
      return "please," SPC Parent::greet(%who);
   }
};
echo(callGreet());
activatePackage(Loud);
echo(callGreet());
activatePackage(Polite);
echo(callGreet());
activatePackage(Loud);
echo(isPackage(Loud) SPC isPackage(Quiet));
deactivatePackage(Loud);
echo(callGreet());
deactivatePackage(Polite);
