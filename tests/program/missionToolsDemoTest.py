#!/usr/bin/env python3
"""The mission tools in the demo: over the valley the mission area editor opens in the default 800 x
600 window with the terrain's map clear of its text and buttons, and snaps an area set by script, and the shape viewer opens on the windmill, plays its spin and
closes again.

The shape viewer draws the player in the colours of its own texture: over the valley, the pixels the
player covers in the viewer (those that turn black when the viewer's light sliders are set to 0) are of
the texture's skin, shirt, trousers and leather colours (the colours' proportions: the light only scales
them), each part in its own, and the player's part of the frame matches a reference
(tests/data/shapeViewerPlayer.png).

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
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
# The viewer's 3D view (410 wide in the 800 x 600 window) and the player's part of it once framed.
VIEW = (0, 0, 410, 600)
PLAYER = (200, 100, 160, 392)
MEAN_TOLERANCE = 8.0
FAR_SHARE = 0.05
# A pixel the player covers changes by more than this in some channel when the viewer's light goes out.
COVERED = 40
# A part's pixels lie this close to its texture's colour proportions (red and green shares).
MATCH = 0.04


def crop(image, rect):
    x, y, w, h = rect
    return w, h, [row[x * 3:(x + w) * 3] for row in image[2][y:y + h]]


def proportions(rgb):
    total = sum(rgb) or 1
    return rgb[0] / total, rgb[1] / total


def atlas_colours(path):
    """The mean colours of the player texture's four quarters: skin, shirt, trousers, leather."""
    width, height, rows = demoFlight.read_png(path)
    colours = []
    for qx, qy in ((0, 0), (1, 0), (0, 1), (1, 1)):
        pixels = [rows[y][x * 3:x * 3 + 3] for y in range(qy * height // 2, (qy + 1) * height // 2)
                  for x in range(qx * width // 2, (qx + 1) * width // 2)]
        colours.append([sum(p[c] for p in pixels) / len(pixels) for c in range(3)])
    return colours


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

    def test_the_shape_viewer_draws_the_player_in_its_own_colours(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        f.console('openShapeViewer("content/shapes/player.dts");')
        f.wait(20)
        f.console('screenShot("screenshots/viewerPlayer.png", "PNG"); '
                  'for ($i = 0; $i < 6; $i++) getWord("ambR ambG ambB diffR diffG diffB", $i).setValue(0);')
        f.console('screenShot("screenshots/viewerUnlit.png", "PNG");')
        f.console("closeShapeViewer();")
        f.console("quit();")
        f.wait(5)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), size=(800, 600))
        try:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            shot = {name: demoFlight.read_png(os.path.join(cwd, "screenshots", name + ".png"))
                    for name in ("viewerPlayer", "viewerUnlit")}
        finally:
            holder.cleanup()
        skin, shirt, trousers, leather = (proportions(c) for c in
                                          atlas_colours(os.path.join(CONTENT_DIR, "shapes", "player.png")))
        kinds = (skin, shirt, trousers, leather)
        counts, covered = [0, 0, 0, 0], 0
        _, _, lit = crop(shot["viewerPlayer"], VIEW)
        _, _, unlit = crop(shot["viewerUnlit"], VIEW)
        for row_lit, row_unlit in zip(lit, unlit):
            for x in range(VIEW[2]):
                p, dark = row_lit[x * 3:x * 3 + 3], row_unlit[x * 3:x * 3 + 3]
                if max(abs(p[c] - dark[c]) for c in range(3)) <= COVERED:
                    continue
                covered += 1
                seen = proportions(p)
                off = [(seen[0] - k[0]) ** 2 + (seen[1] - k[1]) ** 2 for k in kinds]
                nearest = min(range(4), key=lambda k: off[k])
                if off[nearest] <= MATCH ** 2:
                    counts[nearest] += 1
        # The player stands framed in the view: thousands of pixels.
        self.assertGreater(covered, 10000, counts)
        # Face and hands in the skin's colour, the body in the shirt's, the legs in the trousers', the
        # boots and the hair in the leather's; hardly a pixel in another colour.
        for part, least in zip(counts, (0.08, 0.2, 0.2, 0.05)):
            self.assertGreater(part, covered * least, (counts, covered))
        self.assertGreater(sum(counts), covered * 0.9, (counts, covered))
        frame = demoFlight.shrink(crop(shot["viewerPlayer"], PLAYER), 4)
        reference = os.path.join(DATA, "shapeViewerPlayer.png")
        if os.environ.get("KAVREL_UPDATE_REFERENCES") == "1":
            demoFlight.write_png(reference, *frame)
            return
        mean, far = demoFlight.difference(frame, demoFlight.read_png(reference))
        actual = os.path.join(os.getcwd(), "shapeViewerPlayer-actual.png")
        if mean > MEAN_TOLERANCE or far > FAR_SHARE:
            demoFlight.write_png(actual, *frame)
        self.assertLessEqual(mean, MEAN_TOLERANCE, "mean difference; the frame is in " + actual)
        self.assertLessEqual(far, FAR_SHARE, "pixels far off; the frame is in " + actual)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
