#!/usr/bin/env python3
"""The skirmish's drowning clock in the running game, replayed from a journal: a fighter held with its
eye below the lake's level under dry ground far from the lake, and under the ground of the lake's shore
(as the terrain brush buries fighters), keeps its breath; held under the lake's water it drowns. A
driver whose car lies on the lake's bed drowns too, and loses a point for it.

Usage: drowningTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
LAKE_LEVEL = 50.0
KEY_V = 54

# The player held at a place: put back there, still, every 100 ms.
HOLD = ('$me = ClientGroup.getObject(0).player; $rec = skirmishRecordOf(ClientGroup.getObject(0));'
        'function holdAt(%p) { if (!isObject($me) || $me.getState() $= "Dead") return;'
        ' $me.setTransform(%p SPC "0 0 1 0"); $me.setVelocity("0 0 0"); $hold = schedule(100, 0, holdAt, %p); }')
REPORT = ('echo("%s " @ getWord($me.getEyePoint(), 2) @ " " @ getTerrainHeight($me.getEyePoint()) @ " " @ '
          '$rec.underwaterMs @ " " @ $me.getDamageLevel());')


def start():
    """The skirmish without the bots' fighting: a second's breath, then half a fighter's health each
    skirmish tick."""
    f = demoFlight.Flight()
    f.console("skirmishBotsFight(false);")
    f.arrive()
    f.console("$Skirmish::breathMs = 1000; $Skirmish::drownDamage = 50;")
    return f


class Drowning(unittest.TestCase):
    def play(self, f):
        """Ends the journal, replays it; what the program printed."""
        f.console("quit();")
        f.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout
    def test_ground_over_the_eye_is_no_water_and_the_lake_is(self):
        f = start()
        # A fighter held under the ground is below the world, which kills it (groundEditTest): that
        # watch is off here, so that only the drowning clock acts.
        f.console("cancel($Server::groundWatch);")
        f.console(HOLD)
        places = (("inland", '"-330 180" SPC getTerrainHeight("-330 180") - 20'),
                  ("shore", 'getField($Vehicles::shore, 0) SPC %g' % (LAKE_LEVEL - 4)),
                  ("lake", 'LakeTarget.getPosition()'))
        for tag, place in places:
            f.console("cancel($hold); holdAt(%s);" % place)
            f.wait(30)
            f.console(REPORT % tag)
        f.console("cancel($hold);")
        out = self.play(f)
        found = {tag: [float(v) for v in rest.split()]
                 for tag, rest in re.findall(r"(?m)^(inland|shore|lake) (\S+ \S+ \S+ \S+)$", out)}
        self.assertEqual(sorted(found), ["inland", "lake", "shore"], out)
        for tag in ("inland", "shore"):
            eye, ground, underwater_ms, damage = found[tag]
            # Under the ground, its eye below the lake's level, three seconds: no breath lost.
            self.assertLess(eye, LAKE_LEVEL, out)
            self.assertLess(eye, ground, out)
            self.assertEqual(underwater_ms, 0, out)
            self.assertEqual(damage, 0, out)
        drowned = [line for line in out.splitlines() if line.endswith(" drowned.") and not line.startswith("Chat:")]
        self.assertEqual(len(drowned), 1, out)
        # Only once it was held in the lake.
        self.assertGreater(out.index(drowned[0]), out.index("\nshore "), out)

    def test_a_driver_in_a_car_on_the_lake_bed_drowns_and_loses_a_point(self):
        f = start()
        f.console(HOLD)
        # Seated as a player seats itself: V beside the car.
        f.console('$me.setTransform(VectorAdd(ParkedCar.getPosition(), "3 0 0.5") SPC "0 0 1 0");')
        f.wait(10)
        f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
        f.wait(15)
        f.console('echo("seated " @ $me.isMounted() @ " " @ ($me.getObjectMount() == ParkedCar.getId()));')
        # The car held on the bed of the lake's deep middle, about 11 m under the surface.
        f.console('function sink() { ParkedCar.setTransform("-210 256 " @ getTerrainHeight("-210 256") + 1 @ " 0 0 1 0");'
                  ' ParkedCar.setVelocity("0 0 0"); $sink = schedule(100, 0, sink); } sink();')
        f.wait(5)
        f.console('echo("sunk " @ getWord($me.getEyePoint(), 2) @ " " @ $me.isMounted());')
        f.wait(40)
        f.console('cancel($sink); echo("score " @ $rec.kills SPC $rec.deaths);')
        out = self.play(f)
        self.assertRegex(out, r"(?m)^seated 1 1$")
        sunk = re.search(r"(?m)^sunk (\S+) 1$", out)
        self.assertIsNotNone(sunk, out)
        # Its eye well under the surface while it sits in the car.
        self.assertLess(float(sunk.group(1)), LAKE_LEVEL - 5, out)
        drowned = [line for line in out.splitlines() if line.endswith(" drowned.") and not line.startswith("Chat:")]
        self.assertEqual(len(drowned), 1, out)
        self.assertRegex(out, r"(?m)^score -1 1$")


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
