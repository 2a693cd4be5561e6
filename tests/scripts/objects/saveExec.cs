// Saving an object tree between markers, then exec'ing the file to build it again.
function printFile(%name)
{
   %file = new FileObject();
   %file.openForRead(%name);
   %bytes = 0;
   while (!%file.isEOF())
   {
      %line = %file.readLine();
      %bytes += strlen(%line) + 2;
      echo("|" @ %line);
   }
   %file.close();
   %file.delete();
   // Every line ends in "\r\n".
   echo("sizes agree:" SPC (%bytes == fileSize(%name)));
}

// Text around the markers is kept; only the part between them is replaced.
%file = new FileObject();
%file.openForWrite("scratch/tree.cs");
%file.writeLine("// kept before");
%file.writeLine("//--- OBJECT WRITE BEGIN ---");
%file.writeLine("echo(\"old object text\");");
%file.writeLine("//--- OBJECT WRITE END ---");
%file.writeLine("echo(\"kept after\" SPC isObject(Tree));");
%file.close();
%file.delete();

new SimGroup(Tree)
{
   note = "top";
   new ScriptObject(Leaf1)
   {
      class = "Saved";
      value = "a \"quoted\"\tb";
   };
   new SimGroup(Branch)
   {
      new ScriptObject(Leaf2) { list[0] = "x"; };
   };
   new SimObject() { internalName = "inner"; };
};
function Saved::describe(%this)
{
   return "saved" SPC %this.value;
}
echo(Tree.save("scratch/tree.cs"));
printFile("scratch/tree.cs");

%oldLeaf = Leaf1.getId();
Tree.delete();
echo(isObject(Tree) SPC isObject(Leaf1));
exec("scratch/tree.cs");
echo(isObject(Tree) SPC Tree.getCount() SPC Tree.note SPC (Leaf1.getId() > %oldLeaf));
echo(Leaf1.describe() SPC (Leaf1.getGroup() == Tree.getId()) SPC Branch.getObject(0).getName() SPC Leaf2.list0);
echo(Tree.getObject(2).getClassName() SPC (Tree.findObjectByInternalName("inner") == Tree.getObject(2)));

// An object that does not save its dynamic fields.
Tree.canSaveDynamicFields = false;
echo(Tree.save("scratch/plain.cs"));
printFile("scratch/plain.cs");

// FileObject.writeObject: the prepend text or a line break first, then the object text.
%file = new FileObject();
%file.openForWrite("scratch/leaf.txt");
%file.writeObject(Leaf2, "%leaf = ");
%file.writeObject(Leaf2);
%file.writeObject(NoSuchObject);
%file.close();
%file.delete();
printFile("scratch/leaf.txt");
Tree.delete();
