#!/usr/bin/env python3
"""The terrain editor's raise brush as a player holds it, replayed from a journal in an 800 x 600 window:
F11, CTRL T, the left button held three seconds on the ground raises it gently, a metre or two a second;
the Terrain menu's strong setting then raises it much faster.

Usage: terrainBrushTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
import makeMissionGuideTest  # noqa: E402
from makeMissionGuideTest import BRUSH_GROUND, HEIGHT, KEY_F11, KEY_T, WIDTH, last_line  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
CTRL = 4
TERRAIN_MENU = 5


def ctrl_key(code, down):
    return struct.pack("<HHIfHHHHBBxx", 0, 24, 0, 1.0 if down else 0.0, demoFlight.KEYBOARD, demoFlight.OBJ_KEY, 0,
                       code, demoFlight.MAKE if down else demoFlight.BREAK, CTRL)


class TerrainBrush(unittest.TestCase):
    def test_the_held_button_raises_gently_and_the_menu_makes_it_stronger(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        f.observe()
        f.console(BRUSH_GROUND)
        f.console('$from = Windmill.getPosition(); ClientGroup.getObject(0).camera.setTransform(missionLookAt('
                  'VectorAdd($from, "24 24 14"), VectorAdd($from, "0 0 5"), 0.26));')
        f.wait(10)
        f.events += [demoFlight.key(KEY_F11, True), demoFlight.key(KEY_F11, False)]
        f.wait(3)
        f.events += [ctrl_key(KEY_T, True), ctrl_key(KEY_T, False)]
        f.wait(5)
        # The cursor on the ground below the windmill: first into the top left corner, then there.
        f.events += demoFlight.mouse(-10 * WIDTH, -10 * HEIGHT)
        f.events += demoFlight.mouse(0, HEIGHT - 120) + demoFlight.mouse(WIDTH // 2 - 60, 0)
        f.wait(4)
        f.console('$brush = getWords(brushGround(), 0, 1); echo("before " @ getTerrainHeight($brush));')
        f.events.append(demoFlight.click(True))
        f.wait(30)
        f.events.append(demoFlight.click(False))
        f.wait(3)
        f.console('echo("gentle " @ getTerrainHeight($brush));')
        f.console('EditorMenuBar.onMenuItemSelect(%d, "Terrain", 62, "Strength strong");' % TERRAIN_MENU)
        f.events.append(demoFlight.click(True))
        f.wait(10)
        f.events.append(demoFlight.click(False))
        f.wait(3)
        f.console('echo("strong " @ getTerrainHeight($brush));')
        f.console("quit();")
        f.wait(5)
        # The guide's runner: the same window, drawn as often.
        makeMissionGuideTest.KAVREL = KAVREL
        with tempfile.TemporaryDirectory() as root:
            cwd = demoFlight.game_copy(root, GAME_DIR, CONTENT_DIR)
            code, out = makeMissionGuideTest.run(cwd, ["-fly"], f.data(), "brush")
        self.assertEqual(code, 0, out)
        before, gentle, strong = (float(last_line(out, tag + " ")) for tag in ("before", "gentle", "strong"))
        # Three seconds held: a metre or two a second (a little less at the replay's ten frames a second,
        # between which the editor's 30 ms steps bunch).
        self.assertGreaterEqual(gentle - before, 2.5, out)
        self.assertLessEqual(gentle - before, 6.0, out)
        # One second of the strong brush lifts more than the three gentle ones did.
        self.assertGreater(strong - gentle, gentle - before, out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1])
