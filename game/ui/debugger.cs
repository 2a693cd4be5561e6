// The script debugger window: joins another program started with "-debug <port> <password>" over
// TCP (the remote debugger's line protocol) and shows its script files in a source view. The gutter
// sets and clears breakpoints on breakable lines, an arrow marks where execution stopped, Continue
// and the Step buttons run it on, and the variable under the pointer is shown while stopped.
// From the console: openDebugger("127.0.0.1:<port>", "<password>"), or the window's own fields.
// The files are read from this program's folder, so both should run the same game.

new GuiControlProfile(DebuggerTextProfile : GuiEditorPanelProfile)
{
   opaque = false;
   fontType = "DejaVu Sans";
   fontSize = 13;
};

// The source view holds files up to 16 MB; no script file has more lines than this.
$Debugger::maxLines = 1000000;

function makeDebugger()
{
   new GuiControl(DebuggerDlg) {
      profile = GuiTextProfile; extent = "640 480"; horizSizing = "width"; vertSizing = "height";
      new GuiWindowCtrl(DebuggerWindow) {
         profile = GuiEditorWindowProfile; position = "10 10"; extent = "620 460"; text = "Script debugger";
         horizSizing = "width"; vertSizing = "height";
         new GuiTextEditCtrl(DebuggerAddress) {
            profile = GuiEditorSourceProfile; position = "10 28"; extent = "160 20";
         };
         new GuiTextEditCtrl(DebuggerPassword) {
            profile = GuiEditorSourceProfile; position = "176 28"; extent = "120 20"; password = true;
            altCommand = "DebuggerDlg.connectFromFields();";
         };
         new GuiButtonCtrl() {
            profile = DemoButtonProfile; position = "302 27"; extent = "80 22"; text = "Connect";
            command = "DebuggerDlg.connectFromFields();";
         };
         new GuiButtonCtrl() {
            profile = DemoButtonProfile; position = "388 27"; extent = "80 22"; text = "Close";
            command = "closeDebugger();";
         };
         new GuiTextCtrl(DebuggerStatus) {
            profile = DebuggerTextProfile; position = "10 52"; extent = "600 18"; horizSizing = "width";
            text = "Not connected.";
         };
         new GuiScrollCtrl() {
            profile = GuiEditorSourceScrollProfile; position = "10 74"; extent = "150 340"; vertSizing = "height";
            hScrollBar = "dynamic"; vScrollBar = "dynamic";
            new GuiTextListCtrl(DebuggerFileList) {
               profile = GuiEditorSourceProfile; position = "0 0"; extent = "130 16"; columns = "0";
               command = "DebuggerDlg.showFile(DebuggerFileList.getRowText(DebuggerFileList.getSelectedRow()));";
            };
         };
         new GuiScrollCtrl(DebuggerSourceScroll) {
            profile = GuiEditorSourceScrollProfile; position = "166 74"; extent = "444 340";
            horizSizing = "width"; vertSizing = "height"; hScrollBar = "dynamic"; vScrollBar = "dynamic";
            new DbgFileView(DebuggerView) { profile = GuiEditorSourceProfile; position = "0 0"; };
         };
         new GuiTextCtrl(DebuggerWatchLine) {
            profile = DebuggerTextProfile; position = "10 420"; extent = "280 18"; vertSizing = "top";
         };
      };
   };
   %x = 300;
   %buttons = "Continue CONTINUE" TAB "Step STEPIN" TAB "Step over STEPOVER" TAB "Step out STEPOUT";
   for (%i = 0; %i < 4; %i++)
   {
      %button = getField(%buttons, %i);
      %words = getWordCount(%button);
      DebuggerWindow.add(new GuiButtonCtrl() {
         profile = DemoButtonProfile; position = %x SPC 420; extent = "76 22"; vertSizing = "top";
         text = getWords(%button, 0, %words - 2); command = "DebuggerLink.run(\"" @ getWord(%button, %words - 1) @ "\");";
      });
      %x += 78;
   }
   new TCPObject(DebuggerLink);
}

function openDebugger(%address, %password)
{
   if (!isObject(DebuggerDlg))
      makeDebugger();
   if (!DebuggerDlg.isAwake())
      Canvas.pushDialog(DebuggerDlg);
   if (%address !$= "")
      DebuggerAddress.setValue(%address);
   if (%password !$= "")
   {
      DebuggerPassword.setValue(%password);
      DebuggerDlg.connectFromFields();
   }
}

function closeDebugger()
{
   if (isObject(DebuggerLink))
      DebuggerLink.disconnect();
   if (isObject(DebuggerDlg))
      Canvas.popDialog(DebuggerDlg);
}

function DebuggerDlg::status(%this, %text)
{
   DebuggerStatus.setText(%text);
   echo("Debugger: " @ %text);
}

// The remote debugger takes no front end without a password, so neither does this window.
function DebuggerDlg::connectFromFields(%this)
{
   %address = DebuggerAddress.getValue();
   if (%address $= "" || DebuggerPassword.getValue() $= "")
   {
      %this.status("Give the address (127.0.0.1:port) and the password the other program was started with.");
      return;
   }
   if (strstr(%address, ":") == -1)
      %address = "127.0.0.1:" @ %address;
   DebuggerLink.breakListFile = "";
   DebuggerLink.disconnect();
   DebuggerLink.loggedIn = false;
   DebuggerLink.stopped = false;
   DebuggerLink.stopFile = "";
   DebuggerLink.stopLine = -1;
   $Debugger::breaks = "";
   DebuggerFileList.clear();
   %this.status("Connecting to " @ %address @ "...");
   DebuggerLink.connect(%address);
}

// Shows a file of the other program; its breakable lines are asked for, its marks kept here.
function DebuggerDlg::showFile(%this, %file)
{
   if (%file $= "" || !DebuggerView.open(%file))
      return false;
   DebuggerWindow.setText("Script debugger - " @ %file);
   %this.shownFile = %file;
   DebuggerView.clearBreakPositions();
   if (DebuggerLink.loggedIn)
      DebuggerLink.send("BREAKLIST " @ %file @ "\r\n");
   if (DebuggerLink.stopped && DebuggerLink.stopFile $= %file)
      DebuggerView.setCurrentLine(DebuggerLink.stopLine, true);
   else
      DebuggerView.setCurrentLine(-1, true);
   return true;
}

//------------------------------------------------------------------------------
// Breakpoints set here, as tab-separated "file line" records.

function debuggerHasBreak(%file, %line)
{
   return strstr("\t" @ $Debugger::breaks @ "\t", "\t" @ %file SPC %line @ "\t") != -1;
}

function debuggerNoteBreak(%file, %line, %set)
{
   %kept = "";
   %count = getFieldCount($Debugger::breaks);
   for (%i = 0; %i < %count; %i++)
   {
      %record = getField($Debugger::breaks, %i);
      if (%record !$= %file SPC %line)
         %kept = %kept $= "" ? %record : %kept TAB %record;
   }
   if (%set)
      %kept = %kept $= "" ? %file SPC %line : %kept TAB %file SPC %line;
   $Debugger::breaks = %kept;
}

function DebuggerView::onSetBreakPoint(%this, %line)
{
   %file = DebuggerDlg.shownFile;
   if (!DebuggerLink.loggedIn || %file $= "")
      return;
   DebuggerLink.send("BRKSET " @ %file SPC %line @ " 0 0 1\r\n");
   debuggerNoteBreak(%file, %line, true);
   %this.setBreak(%line);
}

function DebuggerView::onRemoveBreakPoint(%this, %line)
{
   %file = DebuggerDlg.shownFile;
   if (!DebuggerLink.loggedIn || %file $= "")
      return;
   DebuggerLink.send("BRKCLR " @ %file SPC %line @ "\r\n");
   debuggerNoteBreak(%file, %line, false);
   %this.removeBreak(%line);
}

function DebuggerView::onSetWatch(%this, %name)
{
   DbgSetCursorWatch(%name);
}

// The variable under the pointer (or "" for none); while execution is stopped its value is asked
// for in the innermost frame. The name comes from the view: a '$' or '%' and name characters only.
function DbgSetCursorWatch(%name)
{
   if (%name $= $Debugger::cursorWatch)
      return;
   $Debugger::cursorWatch = %name;
   if (!isObject(DebuggerLink))
      return;
   if (%name $= "" || !DebuggerLink.stopped)
   {
      DebuggerWatchLine.setText("");
      return;
   }
   // Each question has a tag of its own: an answer to an earlier one, arriving late, is not shown
   // under this name.
   $Debugger::watchTag++;
   DebuggerWatchLine.setText("");
   DebuggerLink.send("EVAL w" @ $Debugger::watchTag @ " 0 " @ %name @ "\r\n");
}

//------------------------------------------------------------------------------
// The link

function DebuggerLink::run(%this, %command)
{
   if (!%this.loggedIn || !%this.stopped)
      return;
   %this.send(%command @ "\r\n");
}

function DebuggerLink::onConnected(%this)
{
   DebuggerDlg.status("Connected; giving the password.");
   %this.send(DebuggerPassword.getValue() @ "\r\n");
}

function DebuggerLink::onConnectFailed(%this)
{
   DebuggerDlg.status("Could not connect.");
}

function DebuggerLink::onDNSFailed(%this)
{
   DebuggerDlg.status("Unknown address.");
}

function DebuggerLink::onDisconnect(%this)
{
   %this.loggedIn = false;
   %this.stopped = false;
   DebuggerView.setCurrentLine(-1, true);
   DebuggerDlg.status("Disconnected.");
}

function DebuggerLink::onLine(%this, %line)
{
   %word = getWord(%line, 0);
   switch$ (%word)
   {
      case "PASS":
         if (getWord(%line, 1) !$= "Connected.")
         {
            DebuggerDlg.status("Wrong password.");
            %this.disconnect();
            return;
         }
         %this.loggedIn = true;
         DebuggerDlg.status("Logged in; running.");
         // The first CONTINUE lets the other program run on and sends its stops from then on.
         %this.send("FILELIST\r\nCONTINUE\r\n");
      case "FILELISTOUT":
         %this.onFileList(getWords(%line, 1));
      case "LOAD":
         if (DebuggerFileList.findTextIndex(getWord(%line, 1)) == -1)
            DebuggerFileList.addRow(DebuggerFileList.rowCount(), getWord(%line, 1));
      case "BREAKLISTOUT":
         %this.onBreakList(%line);
      case "BREAK":
         %this.onBreak(getWord(%line, 1), getWord(%line, 2), getWord(%line, 3));
      case "RUNNING":
         %this.stopped = false;
         DebuggerView.setCurrentLine(-1, true);
         DebuggerWatchLine.setText("");
         DebuggerDlg.status("Running.");
      case "BRKMOV":
         debuggerNoteBreak(getWord(%line, 1), getWord(%line, 2), false);
         debuggerNoteBreak(getWord(%line, 1), getWord(%line, 3), true);
         if (getWord(%line, 1) $= DebuggerDlg.shownFile)
         {
            DebuggerView.removeBreak(getWord(%line, 2));
            DebuggerView.setBreak(getWord(%line, 3));
         }
      case "BRKCLR":
         debuggerNoteBreak(getWord(%line, 1), getWord(%line, 2), false);
         if (getWord(%line, 1) $= DebuggerDlg.shownFile)
            DebuggerView.removeBreak(getWord(%line, 2));
      case "EVALOUT":
         if (getWord(%line, 1) $= ("w" @ $Debugger::watchTag) && $Debugger::cursorWatch !$= "")
            DebuggerWatchLine.setText($Debugger::cursorWatch @ " = " @ getWords(%line, 2));
      case "DBGERR":
         DebuggerDlg.status(%line);
   }
}

function DebuggerLink::onFileList(%this, %files)
{
   DebuggerFileList.clear();
   %count = getWordCount(%files);
   for (%i = 0; %i < %count; %i++)
      DebuggerFileList.addRow(%i, getWord(%files, %i));
   DebuggerFileList.sort(0);
}

// "BREAKLISTOUT file n gap run gap run ...": from line 0, each gap skips lines and the run after it
// counts breakable lines one after another. A gap is negative where a line comes again or earlier
// (two statements on one line give -1). The counts come from the other end: no more pairs are read
// than the line holds, and none before the first line or past the last a script file can have here.
function DebuggerLink::onBreakList(%this, %line)
{
   %file = getWord(%line, 1);
   if (%file !$= DebuggerDlg.shownFile)
      return;
   %this.breakListFile = %file;
   %pairs = getWord(%line, 2);
   %held = mFloor((getWordCount(%line) - 3) / 2);
   if (%pairs > %held)
      %pairs = %held;
   %at = 0;
   for (%i = 0; %i < %pairs; %i++)
   {
      %gap = getWord(%line, 3 + %i * 2);
      %run = getWord(%line, 4 + %i * 2);
      if (%at + %gap < 0 || %run < 0 || %at + %gap + %run > $Debugger::maxLines)
      {
         DebuggerDlg.status("The break list of " @ %file @ " does not fit the file; ignored from line " @ %at @ ".");
         return;
      }
      %at += %gap;
      for (%j = 0; %j < %run; %j++)
      {
         %at++;
         DebuggerView.setBreakPosition(%at);
         if (debuggerHasBreak(%file, %at))
            DebuggerView.setBreak(%at);
      }
   }
}

function DebuggerLink::onBreak(%this, %file, %line, %function)
{
   %this.stopped = true;
   %this.stopFile = %file;
   %this.stopLine = %line;
   if (DebuggerDlg.shownFile !$= %file)
      DebuggerDlg.showFile(%file);
   DebuggerView.setCurrentLine(%line, true);
   DebuggerDlg.status("Stopped at " @ %file @ " line " @ %line @ " in " @ %function @ ".");
   // A name under the pointer since before the stop is asked for now.
   %watch = $Debugger::cursorWatch;
   $Debugger::cursorWatch = "";
   DbgSetCursorWatch(%watch);
}
