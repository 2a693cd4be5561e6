#!/usr/bin/env python3
"""What a player sees of itself in first person, standing on the valley's floor (-fly): looking a
little down and then straight down (the Down arrow held), the view shows the world and the blaster,
never its own head, arms or hands from inside. The same journal is replayed twice, once as it is and
once with "$pref::Player::renderMyPlayer" false (the body is then never drawn in first person): the
frames must be the same.

The frames (480 x 360, offscreen Mesa) are compared shrunk four times each way: at most FAR_SHARE of
the pixels may have a channel off by more than 32 levels (the player's head filled a tenth of the
view looking down, a hand block a hundredth looking a little down).

Usage: firstPersonViewTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_DOWN = 18
FAR_SHARE = 0.002
SHOTS = ("slight", "down")


def looking_down(hide_body):
    f = demoFlight.Flight()
    # The same step in both replays: only the setting differs.
    f.console("$pref::Player::renderMyPlayer = %s;" % ("false" if hide_body else "true"))
    f.arrive()
    f.draw_every_frame()
    f.wait(10)
    f.hold([KEY_DOWN], 4)
    f.wait(5)
    f.console('screenShot("screenshots/slight.png", "PNG");')
    # The 1.5 s of the Down arrow: straight down at the feet.
    f.hold([KEY_DOWN], 15)
    f.wait(5)
    f.console('screenShot("screenshots/down.png", "PNG");')
    f.console("quit();")
    f.wait(5)
    return f.data()


class FirstPersonView(unittest.TestCase):
    def frames(self, hide_body):
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, looking_down(hide_body))
        try:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            return {name: demoFlight.shrink(demoFlight.read_png(os.path.join(cwd, "screenshots", name + ".png")), 4)
                    for name in SHOTS}
        finally:
            holder.cleanup()

    def test_looking_down_shows_the_ground_and_the_blaster_not_the_players_own_body(self):
        seen, without_body = self.frames(False), self.frames(True)
        for name in SHOTS:
            with self.subTest(name):
                mean, far = demoFlight.difference(seen[name], without_body[name])
                if far > FAR_SHARE:
                    demoFlight.write_png(os.path.join(os.getcwd(), "firstPerson-%s-actual.png" % name), *seen[name])
                self.assertLessEqual(far, FAR_SHARE, "the body shows in the %s frame (firstPerson-%s-actual.png); "
                                     "mean difference %.2f" % (name, name, mean))


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
