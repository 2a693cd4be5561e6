// FileObject lines, file functions inside the game directory, and refused paths.
%file = new FileObject();
echo(%file.openForWrite("scratch/lines.txt"));
%file.writeLine("first line");
%file.writeLine("");
%file.writeLine("third");
%file.close();
echo(fileSize("scratch/lines.txt"));
echo(%file.openForAppend("scratch/lines.txt"));
%file.writeLine("appended");
%file.close();
echo(%file.openForRead("scratch/lines.txt"));
for (%i = 0; !%file.isEOF() && %i < 10; %i++)
   echo("> " @ %file.readLine());
%file.close();
echo(%file.isEOF() SPC "[" @ %file.readLine() @ "]");
echo(%file.openForWrite("../outside.txt") SPC %file.openForWrite("noDirectory.txt"));
// A directory does not open as a file, with or without its closing slash.
echo(%file.openForWrite("scratch/") SPC %file.openForWrite("scratch/.") SPC %file.openForAppend("scratch/"));
%file.delete();

echo(isFile("scratch/lines.txt") SPC isFile("scratch/none.txt"));
echo(fileBase("scratch/lines.txt") SPC fileExt("scratch/lines.txt") SPC filePath("scratch/lines.txt"));
echo(pathCopy("scratch/lines.txt", "scratch/copy.txt") SPC fileSize("scratch/copy.txt"));
echo(fileDelete("scratch/copy.txt") SPC fileDelete("scratch/copy.txt"));
echo(fileDelete("../outside.txt") SPC createPath("../outsideDir/"));
echo(createPath("scratch/deeper/dir/") SPC getDirectoryList("scratch", 1));

// A scratch name of this process's own beside a file, and a file moved over another in one step.
%scratch = getTemporaryFileName("scratch/lines.txt");
echo((strpos(%scratch, "scratch/lines.txt.") == 0) SPC getSubStr(%scratch, strlen(%scratch) - 4, 4) SPC
     (%scratch !$= getTemporaryFileName("scratch/lines.txt")));
%file = new FileObject();
%file.openForWrite(%scratch);
%file.writeLine("replaced");
%file.close();
%file.delete();
echo(fileReplace(%scratch, "scratch/lines.txt") SPC fileSize("scratch/lines.txt") SPC fileSize(%scratch));
echo(fileReplace(%scratch, "scratch/lines.txt") SPC fileSize("scratch/lines.txt"));
echo(fileReplace("scratch/lines.txt", "scratch") SPC fileSize("scratch/lines.txt")); // a folder is not replaced
echo("[" @ getTemporaryFileName("../outside.txt") @ "]" SPC fileReplace("scratch/lines.txt", "../outside.txt"));
