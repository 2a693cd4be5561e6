#!/usr/bin/env python3
"""The inspector's groups and the menu bar in the running program: their ticks come from the main
loop, driven here by a journal of 32 ms time events, mouse moves and console lines.

Usage: guiEditorToolsTest.py <path to kavrel>
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

# Mesa draws on the program's own thread: see tests/program/programSupport.py.
os.environ.setdefault("LP_NUM_THREADS", "0")

KAVREL = None
TICK_MS = 32

SCRIPT = r"""
createCanvas("tools");
Canvas.cursorOn();
new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; };
new GuiControlProfile(BarProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; opaque = true; };
new GuiControl(Screen) { extent = "640 480";
   new GuiMenuBar(TickBar) { profile = BarProfile; position = "0 0"; extent = "300 20"; };
   new GuiMenuBar(QuietBar) { profile = BarProfile; position = "320 0"; extent = "300 20"; };
   new GuiInspector(Insp) { position = "0 40"; extent = "300 24"; };
};
Canvas.setContent(Screen);
TickBar.addMenu("File", 1);
QuietBar.addMenu("Edit", 2);
TickBar.setProcessTicks(true);
$ticks = 0;
function TickBar::onMouseInMenu(%this, %in) { echo("tick bar in " @ %in @ " after " @ $ticks @ " frames"); }
function QuietBar::onMouseInMenu(%this, %in) { echo("quiet bar in " @ %in); }
new ScriptObject(Thing);
Insp.inspect(Thing);
$group = Insp.getObject(Insp.getCount() - 1);
echo("group " @ $group.getClassName() @ " height " @ getWord($group.getExtent(), 1));
// Each 32 ms time event of the journal runs one tick; this watch runs before the tick of the next.
function watch()
{
   $ticks++;
   %height = getWord($group.getExtent(), 1);
   if (%height !$= $lastHeight)
      echo("group height " @ %height);
   $lastHeight = %height;
   schedule(1, 0, watch);
}
watch();
playJournal("play.jrn", true);
"""


def time_event(ms):
    return struct.pack("<HHI", 3, 8, ms)


def mouse_move(x, y):
    return struct.pack("<HHiiBxxx", 1, 16, x, y, 0)


def console_event(text):
    data = text.encode() + b"\0"
    return struct.pack("<HH", 5, 4 + len(data)) + data


def ticks(count):
    return [time_event(TICK_MS)] * count


class EditorToolsTicks(unittest.TestCase):
    def run_journal(self, events):
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, "play.cs"), "w") as f:
                f.write(SCRIPT)
            with open(os.path.join(cwd, "play.jrn"), "wb") as f:
                f.write(b"".join(events))
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true",
                       ALSOFT_DRIVERS="null")
            env.pop("DISPLAY", None)
            result = subprocess.run([KAVREL, "play.cs"], cwd=cwd, capture_output=True, text=True, timeout=300,
                                    env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def test_groups_slide_on_the_programs_ticks(self):
        # An empty dynamic group is 78 high; a new field slides it to 43 (header 18, one row's stack
        # 24, 1): half the distance a tick, the third tick ends it.
        out = self.run_journal(ticks(3) + [console_event("$group.addDynamicField();")] + ticks(6) +
                               [console_event("quit();")] + ticks(2))
        heights = [line.split()[-1] for line in out.splitlines() if line.startswith("group height")]
        self.assertIn("group GuiInspectorDynamicGroup height 78", out)
        self.assertEqual(heights, ["78", "61", "44", "43"], out)

    def test_menu_bar_counts_hover_ticks_only_when_ticking(self):
        # Resting on the ticking bar's title: "1" after 31 ticks; leaving it: "0". The other bar,
        # with ticks off (the default), never reports.
        out = self.run_journal(ticks(2) + [mouse_move(20, 10)] + ticks(40) + [mouse_move(400, 10)] + ticks(40) +
                               [mouse_move(400, 300)] + ticks(2) + [console_event("quit();")] + ticks(2))
        lines = [line for line in out.splitlines() if " bar in " in line]
        self.assertEqual([line.split(" after ")[0] for line in lines], ["tick bar in 1", "tick bar in 0"], out)
        frames = int(lines[0].split(" after ")[1].split()[0])
        self.assertGreaterEqual(frames, 31, out)
        self.assertNotIn("quiet bar", out)


if __name__ == "__main__":
    KAVREL = sys.argv.pop(1)
    unittest.main()
