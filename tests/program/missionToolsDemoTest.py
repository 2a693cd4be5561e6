#!/usr/bin/env python3
"""The mission tools in the demo: over the valley the mission area editor opens in the default 800 x
600 window with the terrain's map clear of its text and buttons, and snaps an area set by script, and the shape viewer opens on the windmill, plays its spin and
closes again.

Usage: missionToolsDemoTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
# The close buttons of the chart's and the source's windows (at 20 20, 240 wide; at 40 40, 560 wide),
# in window pixels.
GRAPH_CLOSE = (20 + 240 - 9, 20 + 8)
SOURCE_CLOSE = (40 + 560 - 9, 40 + 8)
KEY_M = 45


def escape(f):
    f.events += [demoFlight.key(demoFlight.KEY_ESCAPE, True), demoFlight.key(demoFlight.KEY_ESCAPE, False)]
    f.wait(3)


def click(f, at):
    """The cursor into the top left corner, where the canvas holds it, then to `at`, and a click."""
    f.events += demoFlight.mouse(-8000, -6000) + demoFlight.mouse(*at)
    f.wait(1)
    f.events.append(demoFlight.click(True))
    f.wait(1)
    f.events.append(demoFlight.click(False))
    f.wait(3)


class MissionToolsDemo(unittest.TestCase):
    def test_area_editor_and_shape_viewer(self):
        f = demoFlight.Flight()
        f.arrive()  # the mission's datablocks and ghosts arrive
        for line in [
            "openMissionAreaEditor();",
            'echo("area editor " @ isObject(MissionAreaMap) @ " " @ MissionAreaMap.isAwake());',
            # The map, and the text and buttons under it, where the grown window put them.
            'for ($i = 0; $i < MissionAreaDlg.getCount(); $i++) { $c = MissionAreaDlg.getObject($i); '
            'echo("area control " @ $c.getClassName() SPC $c.getPosition() SPC $c.getExtent()); }',
            "MissionAreaMap.setArea(3, 13, 100, 50);",
            'echo("area " @ MissionAreaMap.getArea());',
        ]:
            f.console(line)
        # Escape closes each console tool in turn and leaves the game running; so do the close buttons
        # of the source and chart windows.
        escape(f)
        f.console('echo("area escape " @ MissionAreaMap.isAwake() SPC isObject(ServerConnection));')
        f.console('showSource("keys.cs"); echo("source " @ SourceDlg.isAwake());')
        escape(f)
        f.console('echo("source escape " @ SourceDlg.isAwake() SPC isObject(ServerConnection));')
        f.console('showGraph(); echo("graph " @ GraphDlg.isAwake());')
        escape(f)
        f.console('echo("graph escape " @ GraphDlg.isAwake() SPC isObject(ServerConnection));')
        # M gives the mouse back to the cursor.
        f.console('showSource("keys.cs"); showGraph();')
        f.events += [demoFlight.key(KEY_M, True), demoFlight.key(KEY_M, False)]
        f.wait(3)
        click(f, GRAPH_CLOSE)
        click(f, SOURCE_CLOSE)
        f.console('echo("closed by buttons " @ GraphDlg.isAwake() SPC SourceDlg.isAwake());')
        for line in [
            'openShapeViewer("content/shapes/windmill.dts");',
            'echo("viewer " @ showSet.getCount() @ " " @ threadList.rowCount() @ " " @ (sequenceList.rowCount() > 0));',
        ]:
            f.console(line)
        f.wait(10)
        # Its info line: the shape's radius on screen in pixels, and the camera's distance.
        f.console('echo("viewer framing " @ showDetailInfoText2.getValue());')
        f.console('screenShot("screenshots/shapeViewer.png", "PNG");')
        f.console("closeShapeViewer();")
        f.console('echo("viewer closed " @ showSet.getCount());')
        f.wait(5)
        f.console("quit();")
        f.wait(5)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), size=(800, 600),
                                                keep=os.environ.get("KAVREL_KEEP_TOOLS_DEMO"))
        try:
            out = result.stdout + result.stderr
            self.assertEqual(result.returncode, 0, out)
            self.assertIn("area editor 1 1", out)
            self.assertIn("viewer 1 1 1", out)
            # Framed on open: the windmill's bounding sphere spans over half the 600-pixel height.
            framing = re.search(r"viewer framing size: (\S+), polys: \d+, dist: (\S+)", out)
            self.assertIsNotNone(framing, out)
            self.assertGreater(float(framing.group(1)), 150, framing.group(0))
            for line in ["area escape 0 1", "source 1", "source escape 0 1", "graph 1", "graph escape 0 1",
                         "closed by buttons 0 0"]:
                self.assertIn(line, out)
            self.assertIn("viewer closed 0", out)
            self.assertNotIn("Stack overflow", out)
            self.assertNotIn("no TerrainBlock", out)
            self.assertTrue(os.path.exists(os.path.join(cwd, "screenshots", "shapeViewer.png")))
            # The map fills the room the window gives it; the text and buttons sit below it, inside the
            # window.
            controls = [line.split()[2:] for line in out.splitlines() if line.startswith("area control ")]
            self.assertEqual([c[0] for c in controls],
                             ["MissionAreaEditor", "GuiTextCtrl", "GuiButtonCtrl", "GuiButtonCtrl"], out)
            rects = [tuple(map(int, c[1:5])) for c in controls]
            map_bottom = rects[0][1] + rects[0][3]
            self.assertGreater(rects[0][3], 256, out)
            for x, y, w, h in rects[1:]:
                self.assertGreaterEqual(y, map_bottom, out)
                self.assertLessEqual(y + h, 600, out)
            # The valley's terrain has squares of 8.
            self.assertIn("area 0 16 96 48", out)
        finally:
            if holder:
                holder.cleanup()


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
