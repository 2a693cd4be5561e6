// FileObject line ends, and ConsoleLogger output read back through a FileObject.
function printFile(%name)
{
   %file = new FileObject();
   if (!%file.openForRead(%name))
      echo("cannot read" SPC %name);
   %lines = 0;
   while (!%file.isEOF())
   {
      echo("|" @ %file.readLine());
      %lines++;
   }
   %file.delete();
   echo("(" @ %lines SPC "lines," SPC fileSize(%name) SPC "bytes)");
}

%file = new FileObject();
echo(%file.isEOF() SPC "[" @ %file.readLine() @ "]");
%file.openForWrite("scratch/ends.txt");
%file.writeLine("abc");
// A lone carriage return and a lone line feed each end a line too.
%file.writeLine("cr\ronly");
%file.writeLine("lf\nonly");
%file.writeLine("");
%file.close();
printFile("scratch/ends.txt");
%file.openForAppend("scratch/ends.txt");
%file.writeLine("appended");
%file.close();
printFile("scratch/ends.txt");
%file.openForWrite("scratch/ends.txt");
%file.close();
printFile("scratch/ends.txt");
%file.delete();

// A logger is attached as soon as it is made and keeps every message, as formatted, until detached.
new ConsoleLogger(Log, "scratch/log.txt");
echo("one");
warn("two");
error("three\tthree");
echo("multi\nline");
echo(Log.attach() SPC "(already attached)");
echo(Log.detach() SPC Log.detach());
echo("not logged");
printFile("scratch/log.txt");

// Level "warning" keeps warnings and errors; attaching again empties the file.
Log.level = "warning";
echo(Log.level SPC Log.attach());
echo("normal");
warn("warning");
error("error");
Log.detach();
printFile("scratch/log.txt");

// An appending logger keeps what the file held; two loggers both receive each message.
new ConsoleLogger(Appender, "scratch/log.txt", true);
new ConsoleLogger(Second, "scratch/second.txt", false);
echo("both");
Appender.delete();
echo("second only");
Second.delete();
printFile("scratch/log.txt");
printFile("scratch/second.txt");

// Without a file name no logger is made.
%none = new ConsoleLogger(NoFile);
echo("[" @ %none @ "]" SPC isObject(NoFile));
Log.delete();
