#!/usr/bin/env python3
"""The mission editor over the valley's lake, where the grass, bush and rock replicators stand: they
cover the whole valley, so their placement rings (walls across the view) are off in the mission and
the world stays in sight. Opened (F11's tools) from a player on the lake's south shore, the editor's
view has next to no pixel of the rings' own colour.

Usage: placementRingsTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
PLAYER = "ClientGroup.getObject(0).player"


def ring_coloured(pixel):
    """The rings' purple (0.4 0 0.8) as drawn, or nearly: strong blue and red, hardly any green.
    Neither the sky nor the ground nor the water has a pixel like it."""
    r, g, b = pixel
    return g < 40 and b > 140 and r > 50


class PlacementRings(unittest.TestCase):
    def test_the_rings_leave_the_world_in_sight(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        f.console(PLAYER + '.setTransform("-250 190 " @ getTerrainHeight("-250 190") + 0.3 @ " 0 0 1 0.5");')
        f.wait(10)
        f.draw_every_frame()
        f.console("toggleEditManager(1);")
        f.wait(10)
        f.console('echo("rings " @ ValleyGrass.ShowPlacementArea SPC ValleyBushes.ShowPlacementArea SPC '
                  'SlopeRocks.ShowPlacementArea);')
        f.console('screenShot("screenshots/rings.png", "PNG");')
        f.console("quit();")
        f.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), size=(800, 600),
                                                keep=os.environ.get("KAVREL_KEEP_RINGS"))
        try:
            out = result.stdout + result.stderr
            self.assertEqual(result.returncode, 0, out)
            self.assertIn("rings 0 0 0", out)
            width, height, rows = demoFlight.read_png(os.path.join(cwd, "screenshots", "rings.png"))
            # The view left of the inspector (which covers the right 40%).
            coloured = sum(1 for y in range(height) for x in range(width * 3 // 5)
                           if ring_coloured(tuple(rows[y][3 * x:3 * x + 3])))
            self.assertLess(coloured, width * height // 200, "%d ring-coloured pixels" % coloured)
        finally:
            if holder:
                holder.cleanup()


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
