#!/usr/bin/env python3
"""The valley's house on a dedicated server: a player of the mission's own figure, led by the AI's
moves, walks from the hillside up the steps to the door, in, up the stairs along the east wall and
onto the upper floor, and stands there under the roof.

Usage: demoHouseTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ai"))
import botDemoTest  # noqa: E402  (its Server: a dedicated valley server typed to through its console)
import programSupport  # noqa: E402

KAVREL = None
GAME_DIR = None
CONTENT_DIR = None
# Seconds for the whole walk: bounded, and generous for sanitizer builds on a loaded machine.
WALK_DEADLINE = 240

# The house's plan, in its own units from its corner (valley.mis places it): the ground before the
# steps up to the door, the hall behind it, the foot of the stairs, the landing at their top and a
# spot on the upper floor 5.5 up.
ROUTE = [(8, -8), (8, 2), (14.5, 1.5), (14.5, 14.5), (6, 12)]
UPPER_FLOOR = 5.5


class DemoHouse(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.dir.name, "game")
        programSupport.copy_game(GAME_DIR, self.folder, CONTENT_DIR)
        shutil.copytree(CONTENT_DIR, os.path.join(self.folder, "content"))
        botDemoTest.KAVREL = KAVREL
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.quit()
        self.dir.cleanup()

    def test_a_player_walks_up_the_stairs_to_the_upper_floor(self):
        server = self.server = botDemoTest.Server(self.folder)
        server.wait_for(r"Dedicated server ready\.")
        corner = [float(v) for v in server.ask("DemoBuilding.getPosition()", "CORNER").split()]

        def at(x, y, z=0.0):
            return "%g %g %g" % (corner[0] + x, corner[1] + y, corner[2] + z)

        server.type('new AIPlayer(HouseWalker) { dataBlock = DemoPlayer; }; MissionGroup.add(HouseWalker);'
                    ' HouseWalker.setMoveTolerance(0.3);')
        ground = float(server.ask('getTerrainHeight("%s")' % at(*ROUTE[0]), "GROUND")) - corner[2]
        server.type('HouseWalker.setTransform("%s 0 0 1 0");' % at(*ROUTE[0], ground + 0.3))
        deadline = time.time() + WALK_DEADLINE
        for x, y in ROUTE[1:]:
            server.type('HouseWalker.setMoveDestination("%s", true);' % at(x, y))
            while True:
                position = [float(v) for v in server.ask("HouseWalker.getPosition()", "WALKER").split()]
                if abs(position[0] - corner[0] - x) < 1 and abs(position[1] - corner[1] - y) < 1:
                    break
                self.assertLess(time.time(), deadline,
                                "the walker did not reach %s; it stands at %s" % ((x, y), position))
                time.sleep(0.5)
        # On the upper floor's boards, not fallen back to the hall, and still indoors.
        self.assertAlmostEqual(position[2] - corner[2], UPPER_FLOOR, delta=0.1, msg=str(position))
        above = server.ask('containerRayCast("%s", "%s", $TypeMasks::InteriorObjectType)' % (
            at(6, 12, UPPER_FLOOR + 1), at(6, 12, UPPER_FLOOR + 20)), "ROOF")
        self.assertNotEqual(above.strip(), "0", "a ceiling over the upper floor")
        self.assertNotIn("Error", server.output())


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
