// Namespaced functions, methods and parent calls.
function Shape::describe(%this)
{
   return "shape" SPC %this.getName();
}
function Circle::describe(%this)
{
   return "circle <" @ Parent::describe(%this) @ ">";
}
function Shape::area(%this)
{
   return 0;
}
function Circle::area(%this)
{
   return 3 * %this.radius * %this.radius;
}
function Shape::helper(%x)
{
   return "helper" SPC %x;
}
echo(Shape::helper(5));

new ScriptObject(TheCircle)
{
   class = "Circle";
   superClass = "Shape";
   radius = 2;
};
echo(TheCircle.describe());
echo(TheCircle.area());
echo(TheCircle.getClassName() SPC TheCircle.isMethod("area") SPC TheCircle.isMethod("volume"));
%c = TheCircle;
echo(%c.radius + 1);
NoSuchObject.describe();
TheCircle.delete();
