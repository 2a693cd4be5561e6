#!/usr/bin/env python3
"""The demo's debugger window against a second program started with -debug, over loopback: it logs in
with the password, lists the files, shows the breakable lines, a gutter breakpoint stops the other
program there (arrow and status), the variable under the pointer is shown, Step and Continue run it on.
A wrong password is refused. Also the demo's dialogs, the F10 editor's menu and inspector, and the
frame-time chart.

Usage: demoToolsTest.py <path to kavrel> <path to the demo's game folder>
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from programSupport import copy_game, finish, free_port, start_script

KAVREL = None
GAME_DIR = CONTENT_DIR = None
# Seconds: every wait is bounded, generously for the sanitizer build on a loaded machine.
TIMEOUT = 300
PASSWORD = "s3cret-word"

TARGET = """function target()
{
   $count++;
   %local = $count * 2;
   echo("target " @ %local);
}
"""

# The program being debugged: runs target() ten times a second until the debugger has come and gone.
DEBUGGEE = """
exec("target.cs");
dbgSetParameters(@PORT@, "@PASSWORD@");
function tick()
{
   if (dbgIsConnected())
      $joined = true;
   else if ($joined)
   {
      echo("debugger gone after " @ $count);
      quit();
      return;
   }
   target();
   schedule(100, 0, tick);
}
tick();
schedule(@TIMEOUT@000, 0, quit);
"""

# The front end's steps, each waiting (polling) for what the one before asked for.
DRIVER = """
function waitFor(%condition, %next)
{
   if (eval("return " @ %condition @ ";"))
   {
      call(%next);
      return;
   }
   if ($waits++ > 4000)
   {
      echo("gave up waiting for " @ %condition);
      quit();
      return;
   }
   schedule(50, 0, waitFor, %condition, %next);
}
// The pointer over a character of a row of the source view (monospaced; its widest row has 28).
function pointAt(%row, %column)
{
   %at = DebuggerView.getGlobalPosition();
   %height = getWord(DebuggerView.getExtent(), 1) / 6;
   %width = (getWord(DebuggerView.getExtent(), 0) - 44) / 28;
   Canvas.setCursorPos(mFloor(getWord(%at, 0) + 44 + (%column + 0.5) * %width) SPC
                       mFloor(getWord(%at, 1) + (%row + 0.5) * %height));
}
function stepShow()
{
   echo("files " @ DebuggerFileList.rowCount() @ " target listed " @ (DebuggerFileList.findTextIndex("target.cs") != -1));
   DebuggerDlg.showFile("target.cs");
   waitFor("DebuggerLink.breakListFile $= \\"target.cs\\"", stepBreak);
}
function stepBreak()
{
   // What a click in the gutter of line 4 does.
   DebuggerView.onSetBreakPoint(4);
   waitFor("DebuggerLink.stopped", stepStopped);
}
function stepStopped()
{
   %arrow = DebuggerView.getCurrentLine();
   echo("stopped " @ DebuggerLink.stopFile SPC DebuggerLink.stopLine @ " arrow " @ getField(%arrow, 0) SPC getField(%arrow, 1));
   echo("status " @ DebuggerStatus.getValue());
   pointAt(3, 14);
   waitFor("DebuggerWatchLine.getValue() !$= \\"\\"", stepWatched);
}
function stepWatched()
{
   echo("watch " @ DebuggerWatchLine.getValue());
   // A late answer to an earlier question leaves the line alone.
   DebuggerLink.onLine("EVALOUT w" @ ($Debugger::watchTag - 1) @ " stale");
   echo("after a stale answer " @ DebuggerWatchLine.getValue());
   DebuggerLink.run("STEPIN");
   waitFor("DebuggerLink.stopped && DebuggerLink.stopLine == 5", stepStepped);
}
function stepStepped()
{
   echo("stepped " @ DebuggerLink.stopFile SPC DebuggerLink.stopLine);
   pointAt(4, 22);
   // The stop re-asks for the watch still under the cursor ($count): its answer may come first.
   waitFor("strpos(DebuggerWatchLine.getValue(), \\"%local\\") == 0", stepLocal);
}
function stepLocal()
{
   echo("watch " @ DebuggerWatchLine.getValue());
   DebuggerView.onRemoveBreakPoint(4);
   DebuggerLink.run("CONTINUE");
   waitFor("!DebuggerLink.stopped", stepRunning);
}
function stepRunning()
{
   echo("status " @ DebuggerStatus.getValue());
   closeDebugger();
   quit();
}
openDebugger("127.0.0.1:@PORT@", "@PASSWORD@");
waitFor("DebuggerLink.loggedIn && DebuggerFileList.rowCount() > 0", stepShow);
"""


def demo_env():
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true",
               ALSOFT_DRIVERS="null")
    env.pop("DISPLAY", None)
    return env


class DemoTools(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.game = os.path.join(self.dir.name, "game")
        copy_game(GAME_DIR, self.game, CONTENT_DIR)

    def tearDown(self):
        self.dir.cleanup()

    def run_demo(self, lines):
        result = subprocess.run([KAVREL, "-console"], cwd=self.game, input="\n".join(lines) + "\n",
                                capture_output=True, text=True, timeout=TIMEOUT, env=demo_env())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def said(self, out, tag):
        return [found.group(1) for found in re.finditer(r"^(?:% )?" + tag + r" (.*)$", out, re.M)]

    def start_debuggee(self, port, target=TARGET):
        return start_script(KAVREL, DEBUGGEE.replace("@PORT@", str(port)).replace("@PASSWORD@", PASSWORD)
                            .replace("@TIMEOUT@", str(TIMEOUT)), extra_files={"target.cs": target})

    def test_the_window_stops_the_other_program_at_a_breakpoint(self):
        port = free_port()
        debuggee, folder = self.start_debuggee(port)
        with open(os.path.join(self.game, "target.cs"), "w") as f:
            f.write(TARGET)
        with open(os.path.join(self.game, "drive.cs"), "w") as f:
            f.write(DRIVER.replace("@PORT@", str(port)).replace("@PASSWORD@", PASSWORD))
        try:
            out = self.run_demo(['exec("drive.cs");'])
        finally:
            other = finish(debuggee, folder, TIMEOUT)
        self.assertEqual(self.said(out, "files")[0].split()[-1], "1", out)
        self.assertEqual(self.said(out, "stopped"), ["target.cs 4 arrow target.cs 4"], out)
        self.assertIn("Stopped at target.cs line 4 in target.", self.said(out, "status")[0], out)
        self.assertEqual(self.said(out, "stepped"), ["target.cs 5"], out)
        watches = self.said(out, "watch")
        self.assertEqual(len(watches), 2, out)
        count = int(watches[0].split(" = ")[1])
        self.assertEqual(self.said(out, "after a stale answer"), [watches[0]], out)
        self.assertEqual(watches[1], "%%local = %d" % (count * 2), out)
        self.assertEqual(self.said(out, "status")[-1], "Running.", out)
        # The other program ran on after Continue and saw the front end leave.
        self.assertIn("target %d" % (count * 2), other)
        self.assertIn("debugger gone after", other)

    def test_every_line_with_code_is_offered_for_a_breakpoint(self):
        # One-line functions, as the demo's key bindings are written: a function and the statement in
        # it on one line come again in the break list (a gap of -1), which the window must follow.
        target = ("// The move keys.\n"
                  "function moveForward(%down) { $forward = %down; }\n"
                  "function moveBackward(%down) { $backward = %down; }\n"
                  "\n" + TARGET)
        code, none = (2, 3, 7, 8, 9), (1, 4)
        port = free_port()
        debuggee, folder = self.start_debuggee(port, target)
        with open(os.path.join(self.game, "target.cs"), "w") as f:
            f.write(target)
        try:
            out = self.run_demo([
                # The lines the window marks breakable, seen on their way into the view.
                'function DebuggerView::setBreakPosition(%this, %line) '
                '{ $offered[%line] = 1; Parent::setBreakPosition(%this, %line); }',
                'function DebuggerView::clearBreakPositions(%this) '
                '{ for (%i = 1; %i <= 9; %i++) $offered[%i] = 0; Parent::clearBreakPositions(%this); }',
                'openDebugger("127.0.0.1:%d", "%s");' % (port, PASSWORD),
                'function showWhenListed(%n) { if (%n > 0 && !(DebuggerLink.loggedIn && '
                'DebuggerFileList.rowCount() > 0)) { schedule(50, 0, showWhenListed, %n - 1); return; } '
                'DebuggerDlg.showFile("target.cs"); waitListed(2400); }',
                'function waitListed(%n) { if (%n > 0 && DebuggerLink.breakListFile !$= "target.cs") '
                '{ schedule(50, 0, waitListed, %n - 1); return; } '
                'for (%i = 1; %i <= 9; %i++) echo("line " @ %i SPC ($offered[%i] ? 1 : 0)); '
                'echo("status " @ DebuggerStatus.getValue()); closeDebugger(); quit(); }',
                "showWhenListed(2400);",
            ])
        finally:
            finish(debuggee, folder, TIMEOUT)
        offered = dict(line.split() for line in self.said(out, "line"))
        self.assertEqual([offered.get(str(n)) for n in code], ["1"] * len(code), out)
        self.assertEqual([offered.get(str(n)) for n in none], ["0"] * len(none), out)
        self.assertNotIn("does not fit", self.said(out, "status")[0], out)

    def test_a_wrong_password_is_refused(self):
        port = free_port()
        debuggee, folder = self.start_debuggee(port)
        try:
            out = self.run_demo([
                'openDebugger("127.0.0.1:%d", "not-it");' % port,
                'function waitRefused(%n) { if (%n > 0 && DebuggerStatus.getValue() !$= "Wrong password.") '
                '{ schedule(100, 0, waitRefused, %n - 1); return; } '
                'echo("result " @ DebuggerStatus.getValue() @ " logged " @ DebuggerLink.loggedIn); quit(); }',
                "waitRefused(2400);",
            ])
        finally:
            debuggee.kill()
            finish(debuggee, folder, TIMEOUT)
        self.assertEqual(self.said(out, "result"), ["Wrong password. logged 0"], out)


    def test_a_break_list_bigger_than_its_line_is_refused(self):
        # A peer that claims a billion pairs and a run of five million lines: the window reads what
        # the line holds, stops at the cap and says so, and still follows the stop that comes next.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(TIMEOUT)
        port = listener.getsockname()[1]
        heard = []

        def peer():
            try:
                conn, _ = listener.accept()
                conn.settimeout(TIMEOUT)
                with conn:
                    reader = conn.makefile("rb")
                    heard.append(reader.readline().strip())
                    conn.sendall(b"PASS Connected.\r\nFILELISTOUT target.cs\r\n")
                    for line in reader:
                        heard.append(line.strip())
                        if line.startswith(b"BREAKLIST "):
                            conn.sendall(b"BREAKLISTOUT target.cs 999999999 1 2 0 5000000\r\n"
                                         b"BREAK target.cs 3 target\r\n")
            except OSError:
                pass
            finally:
                listener.close()

        thread = threading.Thread(target=peer, daemon=True)
        thread.start()
        with open(os.path.join(self.game, "target.cs"), "w") as f:
            f.write(TARGET)
        out = self.run_demo([
            'openDebugger("127.0.0.1:%d", "%s");' % (port, PASSWORD),
            'function showWhenListed(%n) { if (%n > 0 && DebuggerFileList.rowCount() == 0) '
            '{ schedule(50, 0, showWhenListed, %n - 1); return; } DebuggerDlg.showFile("target.cs"); }',
            "showWhenListed(2400);",
            'function waitStop(%n) { if (%n > 0 && !DebuggerLink.stopped) { schedule(50, 0, waitStop, %n - 1); return; } '
            'echo("stopped " @ DebuggerLink.stopLine); closeDebugger(); quit(); }',
            "waitStop(2400);",
        ])
        thread.join(TIMEOUT)
        self.assertEqual(heard[0], PASSWORD.encode(), heard)
        self.assertIn(b"BREAKLIST target.cs", heard, heard)
        self.assertIn("The break list of target.cs does not fit the file; ignored from line 3.", out)
        self.assertEqual(self.said(out, "stopped"), ["3"], out)

    def test_dialogs_editor_menu_and_frame_chart(self):
        out = self.run_demo([
            # The inspector's colour button: a row's apply gets the value; a callback that is script
            # text runs nothing.
            'new ScriptObject(Thing) { tint = "1 2 3 4"; };',
            "function took(%value) { echo(\"took \" @ %value); }",
            'getColorI("10 20 30", "took");',
            "ColorDlg.slider[1].setValue(100); ColorDlg.fromSliders(); ColorDlg.ok();",
            'getColorF("0.5 2", "took"); ColorDlg.ok();',
            'getColorI("1 2 3", "echo(\\"ran\\");"); ColorDlg.ok();',
            'getLoadFilename("*.gui", "took", "");',
            'echo("rows " @ (FileDlgList.rowCount() > 0));',
            "FileDlgList.setSelectedRow(FileDlgList.findTextIndex(\"ui/joinDlg.gui\")); FileDlg.ok();",
            # F10: the screen shown under the editor; a selected control in the inspector; File, Save GUI.
            "toggleGuiEditor(1);",
            'echo("editing " @ $GuiEditor::content.getName() @ " inspector " @ GuiEditorInspectorWindow.isVisible());',
            "GuiEditor.select(StartPanel); GuiEditor.moveSelection(0, 0);",
            'echo("inspecting " @ (GuiEditorInspector.getInspectObject() == StartPanel.getId()));',
            # The Profile field's box beside its button, found in the inspector's tree.
            'function profileBox(%c) { for (%i = 0; %i < %c.getCount(); %i++) { %o = %c.getObject(%i); '
            'if (%o.getClassName() $= "GuiInspectorTypeGuiProfile") return %o.getObject(0); '
            '%found = profileBox(%o); if (%found) return %found; } return 0; }',
            'echo("profile box " @ getWord(profileBox(GuiEditorInspector).getExtent(), 0));',
            'GuiEditorMenuBar.onMenuItemSelect(1, "File", 1, "Save GUI");',
            'echo("saved " @ isFile("savedGuis/StartScreen.gui"));',
            # Add control: the new button is selected and shown in the inspector.
            "GuiEditorClassList.setText(\"GuiButtonCtrl\"); GuiEditorGui.addControl();",
            '$shown = GuiEditorInspector.getInspectObject(); echo("added " @ (isObject($shown) ? '
            '$shown.getClassName() SPC ($shown.getGroup() == StartScreen.getId()) : "nothing"));',
            'GuiEditorMenuBar.onMenuItemSelect(3, "View", 1, "Inspector");',
            'echo("view inspector " @ GuiEditorInspectorWindow.isVisible());',
            "toggleGuiEditor(1);",
            'echo("closed " @ GuiEditorGui.isAwake() @ " content " @ Canvas.getContent().getName());',
            # F in the play view: the chart shows and takes the frame time.
            "showPlayView(); $pref::Demo::showFps = 0; $fps::real = 50; toggleFps(1);",
            'echo("chart " @ PlayFrameGraph.isVisible() @ " " @ PlayFrameGraph.getDatum(1, 0));',
            "quit();",
        ])
        self.assertEqual(self.said(out, "took"), ["10 100 30 255", "0.500 1.000 1.000 1.000", "ui/joinDlg.gui"], out)
        self.assertNotIn("\nran", out)
        self.assertIn("neither a row's apply nor a function", out)
        self.assertEqual(self.said(out, "rows"), ["1"], out)
        self.assertEqual(self.said(out, "editing"), ["StartScreen inspector 1"], out)
        self.assertEqual(self.said(out, "inspecting"), ["1"], out)
        # Room beside the button for the demo's longest profile names (24 letters, "OptionsPromptBandProfile").
        self.assertGreaterEqual(int(self.said(out, "profile box")[0]), 180, out)
        self.assertEqual(self.said(out, "saved"), ["1"], out)
        self.assertEqual(self.said(out, "added"), ["GuiButtonCtrl 1"], out)
        self.assertEqual(self.said(out, "view inspector"), ["0"], out)
        self.assertTrue(os.path.isfile(os.path.join(self.game, "savedGuis", "StartScreen.gui")))
        self.assertEqual(self.said(out, "closed"), ["0 content StartScreen"], out)
        self.assertEqual(self.said(out, "chart"), ["1 20"], out)


if __name__ == "__main__":
    CONTENT_DIR = sys.argv.pop(3)
    GAME_DIR = sys.argv.pop(2)
    KAVREL = sys.argv.pop(1)
    unittest.main()
