#!/usr/bin/env python3
"""Getting into the valley's car and driving it (and into the flyer and the hovercraft), replayed from a journal: V far from any car seats
nobody; V beside the car seats the player in it and makes the car the player's driven object; W then
moves the car with its rider; space gets the player out beside it, no longer driving.

Usage: vehicleDemoTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_V, KEY_SPACE = 54, 10

STATE = ('echo("state " @ ClientGroup.getObject(0).player.isMounted() @ " " @ '
         '(ClientGroup.getObject(0).player.getControlObject() == ParkedCar.getId()) @ " " @ '
         'ParkedCar.getPosition() @ " " @ ClientGroup.getObject(0).player.getPosition());')


def put_player(offset):
    return ("ClientGroup.getObject(0).player.setTransform("
            'VectorAdd(ParkedCar.getPosition(), "%s") SPC "0 0 1 0");' % offset)


class VehicleDemo(unittest.TestCase):
    def test_v_by_the_car_drives_it_w_moves_it_and_space_gets_out(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")       # no bot shoots the driver out of the ride
        f.arrive()                                   # the world arrives, the car settles
        f.console(put_player("0 40 1"))
        f.wait(10)
        f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]   # too far
        f.wait(5)
        f.console(STATE)
        f.console(put_player("3 0 0.5"))
        f.wait(10)
        f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
        f.wait(5)
        f.console(STATE)
        f.hold([demoFlight.KEY_W], 30)
        f.console(STATE)
        f.events += [demoFlight.key(KEY_SPACE, True), demoFlight.key(KEY_SPACE, False)]
        f.wait(5)
        f.console(STATE)
        f.console("quit();")
        f.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertIn("Chat: No vehicle within reach.", out)
        states = [(int(m), int(d), tuple(map(float, car.split())), tuple(map(float, me.split())))
                  for m, d, car, me in re.findall(r"(?m)^state (\d) (\d) (\S+ \S+ \S+) (\S+ \S+ \S+)$", out)]
        self.assertEqual([(m, d) for m, d, _, _ in states], [(0, 0), (1, 1), (1, 1), (0, 0)], out)

        def apart(a, b):
            return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5

        # W drove the car some metres; its rider went with it.
        self.assertGreater(apart(states[1][2], states[2][2]), 2.0, out)
        self.assertLess(apart(states[2][2], states[2][3]), 4.0, out)
        # Out beside the car, not in it.
        self.assertGreater(apart(states[3][2], states[3][3]), 1.0, out)
        self.assertLess(apart(states[3][2], states[3][3]), 5.0, out)

    def test_after_one_ride_v_seats_the_player_in_the_hovercraft_and_then_the_flyer(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        for vehicle in ("ShoreHovercraft", "ParkedFlyer"):
            f.console("ClientGroup.getObject(0).player.setTransform("
                      'VectorAdd(%s.getPosition(), "2.5 0 0") SPC "0 0 1 0");' % vehicle)
            f.wait(3)
            f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
            f.wait(5)
            f.console('echo("in %s " @ (ClientGroup.getObject(0).player.getObjectMount() == %s.getId()) @ " " @ '
                      '(ClientGroup.getObject(0).player.getControlObject() == %s.getId()));'
                      % (vehicle, vehicle, vehicle))
            f.events += [demoFlight.key(KEY_SPACE, True), demoFlight.key(KEY_SPACE, False)]
            f.wait(5)
            f.console('echo("out %s " @ ClientGroup.getObject(0).player.isMounted());' % vehicle)
        f.console("quit();")
        f.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertEqual(re.findall(r"(?m)^(?:in|out) \S+ .*$", out),
                         ["in ShoreHovercraft 1 1", "out ShoreHovercraft 0", "in ParkedFlyer 1 1", "out ParkedFlyer 0"],
                         out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
