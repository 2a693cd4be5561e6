// Globals exported with "export" whose names are array elements of any text, some written to break
// out of the exported line: exec'ing each file runs none of them and brings every value back.
$Injected = 0;
$key[0] = "x = 1; $Injected++; $y";
$key[1] = "\"; $Injected++; //";
$key[2] = "Player One";
$key[3] = "::tail";
$key[4] = "line\nbreak";
$key[5] = "tail::";
$key[6] = "7";
createPath("scratch/");
for (%i = 0; $key[%i] !$= ""; %i++)
{
   // The element $Saved::Key<i>_<key>, alone in its file.
   $Saved::Key[%i, $key[%i]] = "value " @ %i;
   %fileName = "scratch/exported" @ %i @ ".cs";
   export("$Saved::Key" @ %i @ "_*", %fileName);
   %file = new FileObject();
   %file.openForRead(%fileName);
   while (!%file.isEOF())
      echo("|" @ %file.readLine());
   %file.close();
   %file.delete();

   deleteVariables("$Saved::Key*");
   exec(%fileName);
   echo("injected:" SPC $Injected SPC "kept: [" @ $Saved::Key[%i, $key[%i]] @ "]");
}
