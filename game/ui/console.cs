// The console dialog's behaviour: the console key shows and hides it, the command line evaluates what is typed.

exec("./console.gui");

// Bound to the console key: 1 when the key goes down, 0 when it comes up. Without a window the
// state still toggles and is printed.
function toggleConsole(%make)
{
   if (!%make)
      return;
   $Demo::consoleOpen = !$Demo::consoleOpen;
   if ($Demo::consoleOpen)
   {
      if (isObject(Canvas))
      {
         Canvas.pushDialog(ConsoleDlg, 99);
         ConsoleEntry.makeFirstResponder(true);
      }
      echo("Console opened.");
   }
   else
   {
      if (isObject(Canvas) && ConsoleDlg.isAwake())
         Canvas.popDialog(ConsoleDlg);
      echo("Console closed.");
      if (isFunction("resumeMouseLook"))
         resumeMouseLook();
   }
}

// Echoes the typed line into the log, runs it and empties the line; the line stays in the history.
function ConsoleEntry::eval()
{
   %text = ConsoleEntry.getValue();
   if (%text $= "")
      return;
   echo("==>" @ %text);
   eval(%text);
   ConsoleEntry.setValue("");
}
