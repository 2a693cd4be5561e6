// Array elements by a computed index as call arguments and method targets.
function ElementSeed::add(%this, %v) { return %this.base + %v; }
function elementSeed(%n)
{
   for (%k = 0; %k < 3; %k++)
   {
      %objs[%k] = new ScriptObject() { class = "ElementSeed"; base = %k; };
      %vals[%k] = %k * 1.5;
   }
   %vals[3] = "text";
   %t = 0;
   for (%i = 0; %i < %n; %i++)
      %t = %objs[%i % 3].add(%vals[%i % 5]) + strlen($names[%i]);
   for (%k = 0; %k < 3; %k++)
      %objs[%k].delete();
   return %t;
}
echo(elementSeed(8));
