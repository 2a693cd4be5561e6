#!/usr/bin/env python3
"""The valley's lake, car and a corpse as a player finds them, replayed from a journal in one run of
the program:

- set into the lake's deep middle, the player floats up and stays at the surface, its eye above it;
  with W held it swims west across the lake, climbs out over the shore and runs on, alive, without
  a second under water on the skirmish's drowning clock and without losing a point;
- V beside the car seats it: its origin (the car's seat node) lies inside the car, below the car's
  top, and the seated pose brings its eye down to a sitting height above the seat; the hovercraft
  and the flyer seat it alike;
- killed on the slope north of the lake facing downhill, then uphill and across the slope, its view
  is the observer camera looking at the corpse from outside: well away from it, above it, and facing
  it; the same once the skirmish is stopped (a mission without spawn spheres), after which the client
  gets a new player at the mission's start.

Usage: lakeCarCorpseTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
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

PLAYER = "ClientGroup.getObject(0).player"
# The player: its transform, eye height (server and its own client's ghost), state and its skirmish
# record (time under water, kills, deaths).
HELPERS = ('function report(%tag) { %p = ' + PLAYER + '; %r = skirmishRecordOf(ClientGroup.getObject(0)); '
           'echo(%tag @ " at " @ %p.getTransform() @ " eye " @ getWord(%p.getEyePoint(), 2) SPC '
           'getWord(ServerConnection.getControlObject().getEyePoint(), 2) @ " state " @ %p.getState() @ '
           '" underwater " @ %r.underwaterMs @ " score " @ %r.kills SPC %r.deaths); }')


# The other vehicles a player rides and their hulls' half heights (about their origins).
RIDDEN = [("ShoreHovercraft", 0.4), ("ParkedFlyer", 0.4)]

# Where the body faces when it dies: the angle about up of its transform.
DEATHS = [("downhill", "3.14159"), ("uphill", "0"), ("across", "1.5708")]


def matrix(transform):
    """The position and the rotation (rows) of "x y z ax ay az angle": the engine turns by the angle
    clockwise about the axis (its "0 0 1 1.5708" faces +x)."""
    x, y, z, ax, ay, az, angle = transform
    angle = -angle
    length = math.sqrt(ax * ax + ay * ay + az * az) or 1.0
    ax, ay, az = ax / length, ay / length, az / length
    c, s, t = math.cos(angle), math.sin(angle), 1.0 - math.cos(angle)
    rows = [[t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay],
            [t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax],
            [t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c]]
    return (x, y, z), rows


def local(point, transform):
    """`point` in the object space of `transform`."""
    origin, rows = matrix(transform)
    d = [p - o for p, o in zip(point, origin)]
    return [sum(rows[r][c] * d[r] for r in range(3)) for c in range(3)]


def forward(transform):
    """The y axis of `transform`: where it looks."""
    _, rows = matrix(transform)
    return [rows[r][1] for r in range(3)]


def numbers(text):
    return tuple(map(float, text.split()))


def journal():
    f = demoFlight.Flight()
    f.console("skirmishBotsFight(false);")
    f.arrive()
    f.console(HELPERS)
    f.console(PLAYER + ".fighter = false;")

    # Into the lake's deep middle (the bed 14 below the surface), its feet 3 under the surface,
    # facing west.
    f.console(PLAYER + '.setTransform("-210 256 " @ $Mission::lakeLevel - 3 @ " 0 0 1 -1.5708");')
    f.wait(30)
    f.console('report("float");')
    f.events.append(demoFlight.key(demoFlight.KEY_W, True))
    for i in range(16):
        f.wait(4)
        f.console('report("swim%d");' % i)
    f.wait(40)
    f.events.append(demoFlight.key(demoFlight.KEY_W, False))
    f.wait(5)
    f.console('report("ashore");')

    # Into the car.
    f.console(PLAYER + '.setTransform(VectorAdd(ParkedCar.getPosition(), "3 0 0.5") SPC "0 0 1 0");')
    f.wait(10)
    f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
    f.wait(15)
    f.console('report("seated"); echo("car " @ ParkedCar.getTransform() @ " mounted " @ '
              + PLAYER + '.isMounted());')
    f.events += [demoFlight.key(KEY_SPACE, True), demoFlight.key(KEY_SPACE, False)]
    f.wait(10)
    # The hovercraft's and the flyer's riders sit alike.
    for vehicle, _ in RIDDEN:
        f.console(PLAYER + '.setTransform(VectorAdd(%s.getPosition(), "3 0 0.5") SPC "0 0 1 0");' % vehicle)
        f.wait(10)
        f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
        f.wait(15)
        f.console(('echo("rider %s " @ ' + PLAYER + '.isMounted() @ " at " @ ' + PLAYER + '.getPosition() @ '
                   '" eye " @ getWord(ServerConnection.getControlObject().getEyePoint(), 2) @ " on " @ '
                   '%s.getTransform());') % (vehicle, vehicle))
        f.events += [demoFlight.key(KEY_SPACE, True), demoFlight.key(KEY_SPACE, False)]
        f.wait(10)

    def die(tag, facing):
        f.console('$body = ' + PLAYER + '; $body.setTransform("-200 283 " @ getTerrainHeight("-200 283") + 0.3 @ '
                  '" 0 0 1 ' + facing + '");')
        f.wait(10)
        f.console('$body.damage(0, $body.getPosition(), 500, "Test");')
        f.wait(25)
        f.console(('$view = ServerConnection.getControlObject(); echo("dead %s " @ $body.getState() @ " body " @ '
                   '$body.getPosition() @ " view " @ $view.getClassName() SPC $view.getTransform());') % tag)

    # Dead on the slope, facing down it, up it and across it: wherever the body faces, the camera
    # looks at it from behind and above.
    for tag, facing in DEATHS:
        die(tag, facing)
        # Back after the skirmish's respawn time (3 s).
        f.wait(45)

    # In a mission without spawn spheres (no skirmish) the dead player is seen from outside too, and
    # after the same time it has a new player at the mission's start.
    f.console("stopSkirmish(); spawnPlayer(ClientGroup.getObject(0));")
    f.wait(10)
    die("outside", "0")
    f.wait(45)
    f.console('$p = ' + PLAYER + '; echo("back " @ isSkirmish() SPC ($p != $body) SPC $p.getState() @ " at " @ '
              '$p.getPosition() @ " view " @ ServerConnection.getControlObject().getClassName() @ " start " @ '
              'VectorAdd(getWords($Mission::playerStart, 0, 2), ClientGroup.getObject(0).joinNumber % 8 * 2 '
              'SPC "0 0"));')
    f.console("quit();")
    f.wait(3)
    return f


class LakeCarCorpse(unittest.TestCase):
    def test_swims_across_the_lake_sits_in_the_car_and_sees_its_corpse_from_outside(self):
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, journal().data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        reports = {tag: (numbers(at), float(eye), float(ghostEye), state, int(underwater), (int(kills), int(deaths)))
                   for tag, at, eye, ghostEye, state, underwater, kills, deaths in
                   re.findall(r"(?m)^(\w+) at (\S+ \S+ \S+ \S+ \S+ \S+ \S+) eye (\S+) (\S+) state (\w+) "
                              r"underwater (\d+) score (-?\d+) (\d+)$", out)}
        swims = ["swim%d" % i for i in range(16)]
        self.assertEqual(sorted(reports), sorted(["float", "ashore", "seated"] + swims), out)

        # Floating: its feet under the surface, its eye above it.
        at, eye = reports["float"][0], reports["float"][1]
        self.assertLess(at[2], LAKE_LEVEL - 0.5, out)
        self.assertGreater(eye, LAKE_LEVEL + 0.5, out)
        # Swimming west at the surface: never sinking, never lifted out.
        for tag in swims:
            at, eye, _, state, underwater, score = reports[tag]
            if at[0] > -235.0:
                self.assertLess(abs(at[2] - reports["float"][0][2]), 0.3, tag + "\n" + out)
                self.assertGreater(eye, LAKE_LEVEL, tag + "\n" + out)
            self.assertEqual(state, "Move", tag + "\n" + out)
        self.assertLess(reports["swim15"][0][0], -232.0, out)
        # Out over the west shore (at x -239 the water is a metre deep) and up its slope, alive.
        at, _, _, state, underwater, score = reports["ashore"]
        self.assertLess(at[0], -250.0, out)
        self.assertGreater(at[2], LAKE_LEVEL + 1.0, out)
        self.assertEqual(state, "Move", out)
        self.assertEqual(underwater, 0, out)
        self.assertEqual(score, (0, 0), out)
        self.assertNotIn("drowned", out)

        # Seated: the origin on the car's seat node, inside the car below its top (the hull is 2 x 4 x
        # 1 about the car's origin); the eye of the seated pose its client draws 0.9 to 1.5 above it.
        car = re.search(r"(?m)^car (\S+ \S+ \S+ \S+ \S+ \S+ \S+) mounted (\d)$", out)
        self.assertIsNotNone(car, out)
        self.assertEqual(car.group(2), "1", out)
        car = numbers(car.group(1))
        seat = reports["seated"][0]
        inside = local(seat[:3], car)
        self.assertLess(abs(inside[0]), 0.9, out)
        self.assertLess(abs(inside[1]), 1.9, out)
        self.assertGreater(inside[2], -0.5, out)
        self.assertLess(inside[2], 0.4, out)
        eye = reports["seated"][2]
        self.assertGreater(eye - seat[2], 0.9, out)
        self.assertLess(eye - seat[2], 1.5, out)

        # On the hovercraft and the flyer too: the origin inside the hull, below its top, and the seated
        # eye as high above it as in the car.
        for vehicle, half_height in RIDDEN:
            with self.subTest(vehicle=vehicle):
                rider = re.search(r"(?m)^rider %s (\d) at (\S+ \S+ \S+) eye (\S+) on "
                                  r"(\S+ \S+ \S+ \S+ \S+ \S+ \S+)$" % vehicle, out)
                self.assertIsNotNone(rider, out)
                self.assertEqual(rider.group(1), "1", out)
                seat = numbers(rider.group(2))
                inside = local(seat, numbers(rider.group(4)))
                self.assertGreater(inside[2], -half_height, out)
                self.assertLess(inside[2], half_height + 0.01, out)
                rise = float(rider.group(3)) - seat[2]
                self.assertGreater(rise, 0.9, out)
                self.assertLess(rise, 1.5, out)

        # Dead: the view is the observer camera's, 5 or more away from the body, 2 or more above it,
        # and the body within 30 degrees of where it looks.
        for tag in [tag for tag, _ in DEATHS] + ["outside"]:
            with self.subTest(death=tag):
                dead = re.search(r"(?m)^dead %s (\w+) body (\S+ \S+ \S+) view (\w+) "
                                 r"(\S+ \S+ \S+ \S+ \S+ \S+ \S+)$" % tag, out)
                self.assertIsNotNone(dead, out)
                self.assertEqual(dead.group(1), "Dead", out)
                self.assertEqual(dead.group(3), "Camera", out)
                body, view = numbers(dead.group(2)), numbers(dead.group(4))
                toward = [b - v for b, v in zip(body, view[:3])]
                distance = math.sqrt(sum(d * d for d in toward))
                self.assertGreaterEqual(distance, 5.0, out)
                self.assertGreaterEqual(view[2] - body[2], 2.0, out)
                looking = sum(a * b for a, b in zip(forward(view), toward)) / distance
                self.assertGreater(looking, math.cos(math.radians(30.0)), out)

        # Outside a skirmish: a new living player, driven again, where the mission starts its players.
        back = re.search(r"(?m)^back 0 1 (\w+) at (\S+ \S+ \S+) view (\w+) start (\S+ \S+ \S+)$", out)
        self.assertIsNotNone(back, out)
        self.assertEqual(back.group(1), "Move", out)
        self.assertEqual(back.group(3), "Player", out)
        at, start = numbers(back.group(2)), numbers(back.group(4))
        self.assertLess(math.hypot(at[0] - start[0], at[1] - start[1]), 1.0, out)

if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
