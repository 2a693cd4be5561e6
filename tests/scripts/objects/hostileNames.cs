// Objects saved with names and dynamic field names that are not plain identifiers, some written to
// break out of the saved text: each is saved alone and its file exec'd, which runs none of them,
// and every name that script can spell comes back as it was.
function printSaved(%name)
{
   %file = new FileObject();
   %file.openForRead(%name);
   while (!%file.isEOF())
   {
      %line = %file.readLine();
      if (strstr(%line, "//---") != 0)
         echo("|" @ %line);
   }
   %file.close();
   %file.delete();
}

// The object saved alone (at the file's top level, where a statement could follow it), deleted and
// read back from the file; the object made by the file.
function saveAndLoad(%object, %fileName)
{
   if (!%object.save(%fileName))
      echo("not saved");
   printSaved(%fileName);
   %object.delete();
   %before = RootGroup.getCount();
   exec(%fileName);
   echo("injected:" SPC $Injected SPC "made:" SPC (RootGroup.getCount() - %before));
   return RootGroup.getObject(RootGroup.getCount() - 1);
}

$Injected = 0;

$name[0] = "x) {}; $Injected++; echo(\"INJECTED\"); return new ScriptObject(y";
$name[1] = "x) { slot = 1; }; $Injected++; new ScriptObject(y";
$name[2] = "if";
$name[3] = "true";
$name[4] = "NL";
$name[5] = "two words";
$name[6] = "line\nbreak\\";
$name[7] = "9lives";
$name[8] = "Plain_9";
for (%i = 0; $name[%i] !$= ""; %i++)
{
   %object = new ScriptObject();
   %object.setName($name[%i]);
   %object.slot = %i;
   %back = saveAndLoad(%object, "scratch/name" @ %i @ ".cs");
   echo("name" SPC %i SPC "kept:" SPC (%back.getName() $= $name[%i]) SPC %back.slot);
   %back.delete();
}

// Dynamic field names, written bare, as a start and a quoted index, or not at all.
$field[0] = "a = 1; }; $Injected++; echo(\"INJECTED\"); new ScriptObject() { b";
$field[1] = "x[0] = 1; $Injected++; //";
$field[2] = "scorePlayer One";
$field[3] = "new";
$field[4] = "datablock";
$field[5] = "class name";
$field[6] = "tab\there";
$field[7] = "plain_field";
$field[8] = "9lives";
$field[9] = " lead";
$field[10] = "(); $Injected++; //";
for (%i = 0; $field[%i] !$= ""; %i++)
{
   %object = new ScriptObject(Fields);
   %object.setFieldValue($field[%i], "value " @ %i);
   %back = saveAndLoad(%object, "scratch/field" @ %i @ ".cs");
   echo("field" SPC %i SPC "kept:" SPC "[" @ %back.getFieldValue($field[%i]) @ "]");
   %back.delete();
}
