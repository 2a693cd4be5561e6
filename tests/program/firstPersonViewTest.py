#!/usr/bin/env python3
"""What a player sees of itself in first person, standing on the valley's floor (-fly): looking a
little down and then straight down (the Down arrow held), the view shows the world and the blaster,
never its own head, arms or hands from inside. The same journal is replayed twice, once as it is and
once with "$pref::Player::renderMyPlayer" false (the body is then never drawn in first person): the
frames must be the same.

The frames (480 x 360, offscreen Mesa) are compared shrunk four times each way: at most FAR_SHARE of
the pixels may have a channel off by more than 32 levels (the player's head filled a tenth of the
view looking down, a hand block a hundredth looking a little down).

The blaster held at the eye looks the same seated in the valley's car as standing: the same journal
(standing, then V beside the car) is replayed with and without "$pref::Player::renderMyItems", and
the pixels the blaster covers (those that differ between the two replays) must be the same standing
and seated, all but SILHOUETTE_SHARE of them. At the game's own 800 x 600 it drew its fine detail
seated and its coarse one standing (its detail went by the distance to the player's feet, nearer to a
seated eye), and the fine one's magazine and back cap read as a second blaster.

Usage: firstPersonViewTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_DOWN, KEY_V = 18, 54
FAR_SHARE = 0.002
SHOTS = ("slight", "down")
# The coarse blaster's silhouette differed from the fine one's in 13 % of their pixels.
SILHOUETTE_SHARE = 0.03
PLAYER = "ClientGroup.getObject(0).player"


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


def standing_then_seated(hide_items):
    f = demoFlight.Flight()
    f.console("$pref::Player::renderMyItems = %s;" % ("false" if hide_items else "true"))
    f.console("skirmishBotsFight(false); Rain.delete();")
    f.arrive()
    f.draw_every_frame()
    f.wait(10)
    f.console('screenShot("screenshots/standing.png", "PNG");')
    f.console('%s.setTransform(VectorAdd(ParkedCar.getPosition(), "3 0 0.5") SPC "0 0 1 1.57");' % PLAYER)
    f.wait(10)
    f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
    f.wait(15)
    f.console('echo("seated " @ %s.isMounted());' % PLAYER)
    f.console('screenShot("screenshots/seated.png", "PNG");')
    f.console("quit();")
    f.wait(5)
    return f.data()


def covered(with_items, without_items):
    """The pixels where two frames differ by more than 8 levels in a channel."""
    width, height, rows = with_items
    # Rows the two frames share hold none (most of them: the blaster covers the lower right).
    return {(x, y) for y in range(height) if rows[y] != without_items[2][y] for x in range(width)
            if max(abs(a - b) for a, b in zip(rows[y][x * 3:x * 3 + 3], without_items[2][y][x * 3:x * 3 + 3])) > 8}


class FirstPersonView(unittest.TestCase):
    def frames(self, hide_body):
        # The frames while the world arrives are not drawn; from draw_every_frame() on, every one is.
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, looking_down(hide_body),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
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

    def test_the_blaster_looks_the_same_seated_in_the_car_as_standing(self):
        frames = {}
        for hide_items in (False, True):
            # As in frames(): drawn from draw_every_frame() on.
            result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, standing_then_seated(hide_items),
                                                    size=(800, 600), frame_skip=demoFlight.UNSEEN_FRAMES)
            try:
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("seated 1", result.stdout.splitlines(), result.stdout)
                for name in ("standing", "seated"):
                    frames[hide_items, name] = demoFlight.read_png(os.path.join(cwd, "screenshots", name + ".png"))
            finally:
                holder.cleanup()
        standing = covered(frames[False, "standing"], frames[True, "standing"])
        seated = covered(frames[False, "seated"], frames[True, "seated"])
        # The blaster is drawn (about 8000 pixels) in both.
        self.assertGreater(len(standing), 4000)
        self.assertGreater(len(seated), 4000)
        share = len(standing ^ seated) / len(standing | seated)
        if share > SILHOUETTE_SHARE:
            for name, pixels in (("standing", standing), ("seated", seated)):
                demoFlight.write_png(os.path.join(os.getcwd(), "blaster-%s-actual.png" % name), 800, 600,
                                     [bytes(255 if (x, y) in pixels else 0 for x in range(800) for _ in range(3))
                                      for y in range(600)])
        self.assertLessEqual(share, SILHOUETTE_SHARE, "the blaster's silhouettes standing and seated differ in %.3f "
                             "of their pixels (blaster-standing-actual.png, blaster-seated-actual.png)" % share)


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
