#!/usr/bin/env python3
"""The valley's hovercraft as a player finds it, replayed from journals: driven onto the lake and got out
of, it slows to a stop and floats level at its hover height; tumbled onto its back on the lake bed, it
stays there; come to rest leaning on the parked car, W drives it away;
lying on its back on the shore, V sets it upright and W drives it; got out of on the slope down to the
pond by the house, it stays there, and V and W drive it away again.

Its hover height over the water follows from its datablock: each of its two stabilisers (at the middle
of its box's height, 1.5 long at rest, spring 1000) carries half its weight, 100 x 20 / 2 = 1000, so
each is pressed in by 1 of its 1.5; compression (1 - 2t) x 1.5 = 1 puts the water at t = 1/6 of a ray
twice its length, 0.5 below: the craft stands half a metre above the water (the lake's level is 50).

Usage: hovercraftTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import math
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_V, KEY_SPACE = 54, 10
LAKE_LEVEL = 50.0
HOVER_HEIGHT = 0.5

# The craft's place, velocity, the z of its up axis (from its axis and angle) and whether the player
# sits in it.
STATE = ('$hcT = ShoreHovercraft.getTransform(); $hcC = mCos(getWord($hcT, 6));'
         'echo("%s " @ getWords($hcT, 0, 2) @ " v " @ VectorLen(ShoreHovercraft.getVelocity()) @ " up " @ '
         '($hcC + getWord($hcT, 5) * getWord($hcT, 5) * (1 - $hcC)) @ " in " @ '
         '(ClientGroup.getObject(0).player.getObjectMount() == ShoreHovercraft.getId()));')
ON_ITS_BACK = '"0 1 0 3.14159"'
LAKE_BED = 'getWords(lakeMiddle("-210 250", 100), 0, 1) SPC getTerrainHeight(lakeMiddle("-210 250", 100)) + 1'


def state(tag):
    return STATE % tag


def get_in(f):
    f.console('ClientGroup.getObject(0).player.setTransform(VectorAdd(ShoreHovercraft.getPosition(), "0 0 3") '
              'SPC "0 0 1 0");')
    f.wait(3)
    f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
    f.wait(5)


def play(f):
    f.console("quit();")
    f.wait(3)
    result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                            frame_skip=demoFlight.UNSEEN_FRAMES)
    holder.cleanup()
    out = result.stdout
    states = {}
    for tag, x, y, z, v, up, seated in re.findall(
            r"(?m)^(\w+) (\S+) (\S+) (\S+) v (\S+) up (\S+) in (\d)$", out):
        states[tag] = ((float(x), float(y), float(z)), float(v), float(up), seated == "1")
    return result, out, states


def start():
    f = demoFlight.Flight()
    f.console("skirmishBotsFight(false);")
    f.arrive()
    return f


class Hovercraft(unittest.TestCase):
    def assertFloats(self, s, out):
        (x, y, z), speed, up, _ = s
        self.assertGreater(up, 0.98, out)
        self.assertLess(speed, 0.5, out)
        self.assertGreater(z, LAKE_LEVEL + HOVER_HEIGHT - 0.3, out)
        self.assertLess(z, LAKE_LEVEL + HOVER_HEIGHT + 0.5, out)

    def test_got_out_of_on_the_lake_it_stops_and_floats_at_its_hover_height(self):
        f = start()
        f.console('ShoreHovercraft.setTransform(getWords(lakeMiddle("-210 250", 100), 0, 1) SPC "52 0 0 1 0");')
        f.wait(20)
        get_in(f)
        f.console(state("seated"))
        f.hold([demoFlight.KEY_W], 8)
        f.wait(20)
        f.events += [demoFlight.key(KEY_SPACE, True), demoFlight.key(KEY_SPACE, False)]
        f.wait(3)
        f.console(state("out"))
        f.wait(150)
        f.console(state("later"))
        f.wait(150)
        f.console(state("last"))
        result, out, states = play(f)
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertTrue(states["seated"][3], out)
        self.assertFalse(states["out"][3], out)
        # Nobody at the controls: no thrust, no steering; it has come to a stop and stays.
        self.assertFloats(states["later"], out)
        self.assertFloats(states["last"], out)
        self.assertLess(math.dist(states["later"][0], states["last"][0]), 1.0, out)

    def test_on_its_back_on_the_lake_bed_it_stays_there(self):
        # Under water each stabiliser is pressed in by its length along the craft's own up, here
        # towards the bed, and the righting moment up x n is next to nothing on its back.
        f = start()
        f.console("ShoreHovercraft.setTransform(%s SPC %s);" % (LAKE_BED, ON_ITS_BACK))
        f.wait(5)
        f.console(state("sunk"))
        f.wait(100)
        f.console(state("later"))
        result, out, states = play(f)
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertLess(states["sunk"][0][2], LAKE_LEVEL - 5.0, out)
        self.assertLess(states["later"][0][2], LAKE_LEVEL - 5.0, out)
        self.assertLess(states["later"][2], 0.0, out)

    def test_come_to_rest_against_the_parked_car_w_drives_it(self):
        f = start()
        # Dropped on the west edge of the car's roof, it slides off that side and stays leaning on it,
        # still. (Dropped on the middle, where it slides off depends on every contact on the way.)
        f.console('ShoreHovercraft.setTransform(VectorAdd(ParkedCar.getPosition(), "-1.5 0 2.5") SPC "0 0 1 0");')
        f.wait(60)
        f.console(state("leaning"))
        get_in(f)
        f.console(state("seated"))
        f.hold([demoFlight.KEY_W], 20)
        f.console(state("driven"))
        result, out, states = play(f)
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertLess(states["leaning"][1], 0.5, out)
        self.assertTrue(states["driven"][3], out)
        self.assertGreater(math.dist(states["seated"][0], states["driven"][0]), 5.0, out)

    def test_on_its_back_on_the_shore_v_sets_it_upright_and_w_drives_it(self):
        f = start()
        f.console('ShoreHovercraft.setTransform(VectorAdd(missionGround("-250 222"), "0 0 1.5") SPC %s);'
                  % ON_ITS_BACK)
        f.wait(60)                                   # it lands on its back and lies still
        f.console(state("lying"))
        get_in(f)
        f.console(state("seated"))
        f.hold([demoFlight.KEY_W], 20)
        f.console(state("driven"))
        result, out, states = play(f)
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertLess(states["lying"][2], -0.5, out)
        self.assertTrue(states["seated"][3], out)
        self.assertGreater(states["seated"][2], 0.9, out)
        self.assertTrue(states["driven"][3], out)
        self.assertGreater(math.dist(states["seated"][0], states["driven"][0]), 5.0, out)

    def test_parked_on_the_slope_by_the_house_it_stays(self):
        f = start()
        # Let go over the slope beside the house's door, empty: once it has settled there it stays.
        f.console('$p = VectorAdd(DemoBuilding.getPosition(), "15 0 0"); echo("slope " @ '
                  '(mAbs(getTerrainHeight(VectorAdd($p, "2 0 0")) - getTerrainHeight(VectorAdd($p, "-2 0 0"))) + '
                  'mAbs(getTerrainHeight(VectorAdd($p, "0 2 0")) - getTerrainHeight(VectorAdd($p, "0 -2 0")))) / 4); '
                  'ShoreHovercraft.setTransform(getWords($p, 0, 1) SPC getTerrainHeight($p) + 2 SPC "0 0 1 0");')
        # Held up by its stabilisers, not its hull, it never goes to rest: it settles over some 12 s.
        f.wait(380)
        f.console(state("settled"))
        f.wait(150)
        f.console(state("later"))
        result, out, states = play(f)
        self.assertEqual(result.returncode, 0, out + result.stderr)
        # A slope it slid down before: height changes of a metre or more over 4 across it.
        self.assertGreater(float(re.search(r"(?m)^slope (\S+)$", out).group(1)), 0.2, out)
        self.assertLess(states["later"][1], 0.05, out)
        self.assertLess(math.dist(states["settled"][0], states["later"][0]), 0.1, out)

    def test_left_on_the_slope_east_of_the_pond_it_stays_and_v_and_w_drive_it_away(self):
        f = start()
        # The slope running down west into the pond north of the house, where a craft got out of slid
        # 30 m into the water.
        f.console('$p = "-320 256"; echo("slope " @ (getTerrainHeight(VectorAdd($p, "2 0 0")) - '
                  'getTerrainHeight(VectorAdd($p, "-2 0 0"))) / 4 SPC getTerrainHeight("-336 256")); '
                  'ShoreHovercraft.setTransform(getWords($p, 0, 1) SPC getTerrainHeight($p) + 2 SPC "0 0 1 0");')
        f.wait(30)
        get_in(f)
        f.console(state("seated"))
        f.wait(10)
        f.events += [demoFlight.key(KEY_SPACE, True), demoFlight.key(KEY_SPACE, False)]
        f.wait(3)
        f.console(state("left"))
        f.wait(150)
        f.console(state("later"))
        get_in(f)
        f.hold([demoFlight.KEY_W], 20)
        f.console(state("driven"))
        result, out, states = play(f)
        self.assertEqual(result.returncode, 0, out + result.stderr)
        # Falling a metre over 4 westward, into a pond below the lake's level.
        slope, pond = (float(w) for w in re.search(r"(?m)^slope (\S+) (\S+)$", out).group(1, 2))
        self.assertGreater(slope, 0.2, out)
        self.assertLess(pond, LAKE_LEVEL, out)
        self.assertTrue(states["seated"][3], out)
        self.assertFalse(states["left"][3], out)
        # Got out of, it stays where it was left, at rest.
        self.assertLess(states["later"][1], 0.05, out)
        self.assertLess(math.dist(states["left"][0], states["later"][0]), 0.2, out)
        self.assertGreater(states["later"][2], 0.9, out)
        # And it drives off again.
        self.assertTrue(states["driven"][3], out)
        self.assertGreater(math.dist(states["later"][0], states["driven"][0]), 5.0, out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
