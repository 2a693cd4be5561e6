new SimGroup(MissionGroup)
{
   new ScriptObject(Thing : Template)
   {
      class = "Box";
      superClass = Crate;
      size[0] = 10;
      size[1] = "20 30";
      new ScriptObject() {};
   };
   new (%className)(%objectName, 1, 2) { x = 1; };
};
%o = new ScriptObject() { a = 1; };
%o.list = { 1, 2, 3 };
%o.field = 5;
%o.sub.deep[%i] = 6;
