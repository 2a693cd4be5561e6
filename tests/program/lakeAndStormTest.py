#!/usr/bin/env python3
"""The valley's lake and weather in one replay, as a player sees them: the car the server drives laps
the lake on its shore (twice, never in the water); R brings a storm whose sky and fog darken as it
comes; startFireballs() rains fireballs round the player in the skirmish, not far away.

Usage: lakeAndStormTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import math
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_R = 50
LAKE_LEVEL = 50.0
SKIRMISH = (-300.0, 200.0)
LAP_SAMPLES = 90      # one a second
# The window's size: at 800 x 600 the HUD's bars take little of the sky.
SIZE = (800, 600)


# The fog this client draws with: its copy of the mission's sky, its colour and distance.
CLIENT_FOG = ('for ($i = 0; $i < ServerConnection.getCount(); $i++) if (ServerConnection.getObject($i).getClassName() '
              '$= "Sky") echo("fog %s " @ ServerConnection.getObject($i).fogColor @ " " @ '
              'ServerConnection.getObject($i).fogDistance);')


def brightness(image, rows):
    """The mean of the channels over the picture's rows from `rows[0]` to `rows[1]` (fractions)."""
    width, height, data = image
    lines = data[int(height * rows[0]):int(height * rows[1])]
    return sum(sum(line) for line in lines) / (len(lines) * width * 3)


class LakeAndStorm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        f.console('echo("middle " @ LakeTarget.getPosition());')
        # The storm, looked at from the observer's camera south of the lake, the hills beyond it:
        # before it, half way in, and come.
        f.observe()
        f.console("ClientGroup.getObject(0).camera.setTransform(missionLookAt(\"-170 140 105\", \"-225 260 70\", 0.05));")
        f.draw_every_frame()
        f.wait(3)
        f.console('screenShot("screenshots/fair.png", "PNG");' + CLIENT_FOG % "fair")
        f.events += [demoFlight.key(KEY_R, True), demoFlight.key(KEY_R, False)]
        f.wait(25)
        f.console('screenShot("screenshots/coming.png", "PNG");' + CLIENT_FOG % "coming")
        f.wait(45)
        f.console('screenShot("screenshots/storm.png", "PNG");' + CLIENT_FOG % "storm")
        f.console("$frameSkip = %d;" % (demoFlight.UNSEEN_FRAMES + 1))
        f.observe()
        # The lake's car, once a second.
        for _ in range(LAP_SAMPLES):
            f.console('echo("car " @ LakeCar.getPosition() @ " " @ LakeCar.laps);')
            f.wait(9)
        # Fireballs, a few seconds' worth, where they are in the air.
        f.console("startFireballs(300);")
        f.wait(60)
        f.console('echo("player " @ ServerConnection.getControlObject().getPosition());'
                  'for ($i = 0; $i < ServerConnection.getCount(); $i++) { $o = ServerConnection.getObject($i);'
                  'if ($o.getClassName() $= "Debris" && $o.getDataBlock().getName() $= "FallingFireball")'
                  'echo("fireball " @ $o.getPosition()); }')
        f.console("quit();")
        f.wait(3)
        # The frames while the world arrives are not drawn; from draw_every_frame() on, every one is.
        cls.result, cls.cwd, cls.holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), size=SIZE,
                                                            frame_skip=demoFlight.UNSEEN_FRAMES)
        cls.out = cls.result.stdout

    @classmethod
    def tearDownClass(cls):
        cls.holder.cleanup()

    def test_the_program_ran_to_its_end(self):
        self.assertEqual(self.result.returncode, 0, self.out + self.result.stderr)

    def test_the_lake_car_laps_the_lake_twice_on_its_shore(self):
        # The marker the turret's shots dive to, in the lake.
        middle = re.search(r"(?m)^middle (\S+) (\S+) \S+$", self.out)
        self.assertIsNotNone(middle, self.out)
        cx, cy = float(middle.group(1)), float(middle.group(2))
        samples = [(float(x), float(y), float(z), int(laps or 0))
                   for x, y, z, laps in re.findall(r"(?m)^car (\S+) (\S+) (\S+) ?(\d*)$", self.out)]
        self.assertEqual(len(samples), LAP_SAMPLES, self.out)
        # The angle round the marker, unwound: two laps are two whole turns one way.
        turned, last = 0.0, None
        for x, y, z, _ in samples:
            angle = math.atan2(y - cy, x - cx)
            if last is not None:
                turned += (angle - last + math.pi) % (2 * math.pi) - math.pi
            last = angle
        self.assertGreaterEqual(abs(turned), 2 * 2 * math.pi, samples)
        # Round the lake, not across it: never under its surface, never near its middle.
        for x, y, z, _ in samples:
            self.assertGreater(z, LAKE_LEVEL, (x, y, z))
            self.assertGreater(math.hypot(x - cx, y - cy), 15.0, (x, y, z))
        # And the car counts them.
        self.assertGreaterEqual(samples[-1][3], 2, samples[-1])

    def test_the_storm_darkens_the_sky_and_the_fog_as_it_comes(self):
        shots = [demoFlight.read_png(os.path.join(self.cwd, "screenshots", n + ".png"))
                 for n in ("fair", "coming", "storm")]
        # Under the server's bar the view is sky: darker half way in, darker still when come.
        fair, coming, storm = (brightness(s, (0.1, 0.3)) for s in shots)
        self.assertLess(coming, fair - 5)
        self.assertLess(storm, coming - 5)
        self.assertLess(storm, fair * 0.8)
        # Lower down the far hills, darker in the storm's fog.
        fair, coming, storm = (brightness(s, (0.3, 0.5)) for s in shots)
        self.assertLess(storm, fair - 5)
        # The fog the client draws darkens and closes in step by step.
        fog = {m.group(1): [float(v) for v in m.group(2).split()]
               for m in re.finditer(r"(?m)^fog (\w+) (.+)$", self.out)}
        self.assertEqual(sorted(fog), ["coming", "fair", "storm"], self.out)
        shade = {k: sum(v[:3]) for k, v in fog.items()}
        self.assertLess(shade["coming"], shade["fair"] - 0.3)
        self.assertLess(shade["storm"], shade["coming"] - 0.3)
        self.assertLess(fog["coming"][4], fog["fair"][4])
        self.assertLess(fog["storm"][4], fog["coming"][4])

    def test_fireballs_rain_round_the_player_in_the_skirmish(self):
        player = re.search(r"(?m)^player (\S+) (\S+) \S+$", self.out)
        self.assertIsNotNone(player, self.out)
        px, py = float(player.group(1)), float(player.group(2))
        self.assertLess(math.hypot(px - SKIRMISH[0], py - SKIRMISH[1]), 150.0)
        fireballs = [tuple(map(float, m)) for m in re.findall(r"(?m)^fireball (\S+) (\S+) (\S+)$", self.out)]
        self.assertGreaterEqual(len(fireballs), 3, self.out)
        for x, y, z in fireballs:
            self.assertLess(math.hypot(x - px, y - py), 200.0, (x, y, z))


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
