#!/usr/bin/env python3
"""The F11 editor's Terrain mode in the demo: CTRL T switches the world editor for the terrain editor
(with the soft-brush curve), the Terrain menu's Raise raises the ground, the Editor menu's undo and
redo take it back and forth, and "Save mission copy" writes the terrain beside the copy. A second run
of the copy finds the raised heights.

Usage: terrainModeDemoTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_T, CTRL = 52, 4

# Grid (128, 128) is world (0, 0); the 9 x 9 brush reaches 4 squares (of 8 units) each way.
POINTS = ["0 0", "8 0", "0 -16", "-24 0", "40 0"]
ECHO_HEIGHTS = 'echo("heights" %s);' % " ".join('SPC getTerrainHeight("%s")' % p for p in POINTS)


def ctrl_key(code, down):
    return struct.pack("<HHIfHHHHBBxx", 0, 24, 0, 1.0 if down else 0.0, demoFlight.KEYBOARD, demoFlight.OBJ_KEY, 0,
                       code, demoFlight.MAKE if down else demoFlight.BREAK, CTRL)


def heights(out, after):
    line = [l for l in out.split(after, 1)[1].splitlines() if l.startswith("heights ")][0]
    return [float(w) for w in line.split()[1:]]


class TerrainModeDemo(unittest.TestCase):
    def test_terrain_mode_raise_save_and_reload(self):
        f = demoFlight.Flight()
        f.arrive()  # the mission's datablocks and ghosts arrive
        f.console("toggleEditManager(true);")
        f.wait(2)
        f.events += [ctrl_key(KEY_T, True), ctrl_key(KEY_T, False)]
        f.wait(2)
        for line in [
            'echo("mode " @ $Editor::mode SPC TerrainEditorDlg.isAwake() SPC TerrainCurvePane.isVisible() SPC '
            'WorldEditorDlg.isAwake() SPC ETerrainEditor.getCurrentAction());',
            'EditorMenuBar.onMenuItemSelect(5, "Terrain", 13, "Flatten");',
            'EditorMenuBar.onMenuItemSelect(5, "Terrain", 10, "Raise");',
            'EditorMenuBar.onMenuItemSelect(5, "Terrain", 52, "Brush size 9");',
            # The editor's own strength is gentle: six runs of the strong one make a clear rise.
            'EditorMenuBar.onMenuItemSelect(5, "Terrain", 62, "Strength strong");',
            'TerrainSoftCurve.setValue(1, 1, 1, 1, 1, 1, 1); terrainSoftCurveChanged();',
            'echo("curve " @ ETerrainEditor.softSelectFilter);',
            'echo("action " @ ETerrainEditor.getCurrentAction());',
            "echo(\"before\");" + ECHO_HEIGHTS,
            "ETerrainEditor.processUsesBrush = true; ETerrainEditor.setBrushPos(128, 128);",
            "for ($i = 0; $i < 5; $i++) ETerrainEditor.processAction();",
            "echo(\"five\");" + ECHO_HEIGHTS,
            "ETerrainEditor.processAction();",
            "echo(\"raised\");" + ECHO_HEIGHTS,
            'EditorMenuBar.onMenuItemSelect(3, "Editor", 2, "Undo");',
            "echo(\"undone\");" + ECHO_HEIGHTS,
            'EditorMenuBar.onMenuItemSelect(3, "Editor", 3, "Redo");',
            "echo(\"redone\");" + ECHO_HEIGHTS,
            'EditorMenuBar.onMenuItemSelect(3, "Editor", 5, "Save mission copy");',
        ]:
            f.console(line)
        f.wait(5)
        f.console("quit();")
        f.wait(5)
        root = tempfile.TemporaryDirectory()
        try:
            # Neither run's checks look at a picture: one frame in ten is drawn.
            first, cwd, _ = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), keep=os.path.join(root.name, "run"),
                                              frame_skip=demoFlight.UNSEEN_FRAMES)
            out = first.stdout + first.stderr
            self.assertEqual(first.returncode, 0, out)
            self.assertIn("mode terrain 1 1 0 raiseHeight", out)
            self.assertIn("curve 1.00000 1.00000 1.00000 1.00000 1.00000 1.00000 1.00000", out)
            self.assertIn("action raiseHeight", out)
            before, raised = heights(out, "before"), heights(out, "raised")
            # Within the brush the ground rises; the point past its rim stays.
            for b, r in zip(before[:4], raised[:4]):
                self.assertGreater(r, b + 1.0, out)
            self.assertAlmostEqual(raised[4], before[4], places=3)
            # Each run of the action is one step of undo.
            self.assertEqual(heights(out, "undone"), heights(out, "five"), out)
            self.assertEqual(heights(out, "redone"), raised, out)
            self.assertIn("Terrain saved to missions/valley_edit.ter", out)
            self.assertIn("Mission saved to missions/valley_edit.mis", out)
            with open(os.path.join(cwd, "missions", "valley_edit.mis")) as copy:
                self.assertIn("valley_edit.ter", copy.read())
            with open(os.path.join(cwd, "missions", "valley.mis")) as original:
                self.assertNotIn("valley_edit.ter", original.read())

            # The copy, run again: its terrain holds the raised heights.
            again = demoFlight.Flight()
            again.arrive()
            again.console(ECHO_HEIGHTS)
            again.console("quit();")
            again.wait(5)
            with open(os.path.join(cwd, "again.jrn"), "wb") as j:
                j.write(again.data())
            with open(os.path.join(cwd, "again.cs"), "w") as s:
                s.write('$pref::Video::resolution = "480 360 32";\n'
                        '$Game::argc = 4;\n$Game::argv1 = "-fly";\n$Game::argv2 = "-mission";\n'
                        '$Game::argv3 = "valley_edit";\nexec("main.cs");\n'
                        '$frameSkip = %d;\nplayJournal("again.jrn");\n' % (demoFlight.UNSEEN_FRAMES + 1))
            second = subprocess.run([KAVREL, "again.cs"], cwd=cwd, capture_output=True, text=True, timeout=600,
                                    env=demoFlight.offscreen_environment())
            out2 = second.stdout + second.stderr
            self.assertEqual(second.returncode, 0, out2)
            self.assertEqual(heights(out2, "Mission"), raised, out2)
        finally:
            if not os.environ.get("KAVREL_KEEP_EDITOR_DEMO"):
                root.cleanup()


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1])
