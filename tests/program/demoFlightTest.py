#!/usr/bin/env python3
"""The demo's flight through the valley, replayed from its journal: the world arrives and the last
frame matches the reference picture; the frame-rate line and the metrics line report the world; the
windmill's sails turn (two pictures of them half a second apart differ where they are). And the
start screen's "Fly around" opens the world, escape leaves it for the start screen, twice. And what
scripts/run.sh does without a display: -fly -shot saves the world's picture, says where, and quits.
P flies the loop camera and back; G picks up the box within reach, and only there; the building's
door trigger sees the player's camera come and go and tells that player.

The frame (480 x 360, offscreen Mesa) is compared shrunk four times each way (120 x 90, each pixel
the mean of its block), which keeps the comparison to what the scene is rather than how a
rasteriser's edges fall: the mean channel difference must stay within MEAN_TOLERANCE levels (of
255) and at most FAR_SHARE of the pixels may have a channel off by more than 32 levels.
KAVREL_UPDATE_REFERENCES=1 (scripts/updateReferenceImages.sh) writes the reference instead.

Usage: demoFlightTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "demoFlight.png")
MEAN_TOLERANCE = 6.0
FAR_SHARE = 0.03


def centre(image, half):
    """The square of 2 * `half` pixels a side at the picture's centre."""
    width, height, rows = image
    x, y = width // 2 - half, height // 2 - half
    return 2 * half, 2 * half, [row[x * 3:(x + 2 * half) * 3] for row in rows[y:y + 2 * half]]


class DemoFlight(unittest.TestCase):
    def test_replayed_flight_ends_on_the_reference_frame_and_reports_its_world(self):
        flight = demoFlight.valley_flight([
            'screenShot("screenshots/flight.png", "PNG");',
            # The counters start with the first call; the second reports a frame they saw.
            "metrics();",
            "metrics();",
            "toggleFps(1);",
            'echo("fps line " @ PlayFps.isVisible() @ " [" @ PlayFps.getValue() @ "]");',
            # In front of the sails' hub, 30 units off.
            "ClientGroup.getObject(0).camera.setTransform(missionLookAt("
            'VectorAdd(Windmill.getPosition(), "-2 -30 14"), VectorAdd(Windmill.getPosition(), "0 0 14"), 0));',
            'schedule(1000, 0, screenShot, "screenshots/sails1.png", "PNG");',
            'schedule(1500, 0, screenShot, "screenshots/sails2.png", "PNG");',
        ], steps_at_end=20)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data())
        try:
            out = result.stdout
            self.assertEqual(result.returncode, 0, out + result.stderr)
            self.assertIn("Control object set.", out)
            self.assertNotRegex(out, r"Journal playback:|Could not locate|failed to load")

            frame = demoFlight.shrink(demoFlight.read_png(os.path.join(cwd, "screenshots", "flight.png")), 4)
            if os.environ.get("KAVREL_UPDATE_REFERENCES") == "1":
                demoFlight.write_png(REFERENCE, *frame)
                print("wrote " + os.path.normpath(REFERENCE))
            else:
                mean, far = demoFlight.difference(frame, demoFlight.read_png(REFERENCE))
                if mean > MEAN_TOLERANCE or far > FAR_SHARE:
                    demoFlight.write_png(os.path.join(os.getcwd(), "demoFlight-actual.png"), *frame)
                self.assertLessEqual(mean, MEAN_TOLERANCE, "mean difference; the frame is in demoFlight-actual.png")
                self.assertLessEqual(far, FAR_SHARE, "pixels far off; the frame is in demoFlight-actual.png")

            lines = re.findall(r"^frame \S+ ms .*$", out, re.M)
            self.assertEqual(len(lines), 2, out)
            counts = re.search(r"triangles (\d+) \(terrain (\d+), interiors (\d+), shapes (\d+), other (\d+)\); "
                               r"ghosts (\d+) \((\d+) scoped\)$", lines[1])
            self.assertIsNotNone(counts, lines[1])
            total, terrain, interiors, shapes, other, ghosts, scoped = map(int, counts.groups())
            self.assertEqual(total, terrain + interiors + shapes + other)
            self.assertGreater(terrain, 0)
            self.assertGreater(shapes, 0)
            # The mission area, sky, sun, terrain, lake, building, two emitters, windmill, three crates, flag,
            # the box to pick up, the test field's turret, dropped box, target marker and lamp, the door's
            # lamp, the lake's sign and the camera, with the turret's shot while one flies; the camera and the
            # shapes near it are scoped.
            self.assertIn(ghosts, (22, 23))
            self.assertGreaterEqual(scoped, 1)
            self.assertLess(scoped, ghosts)
            self.assertRegex(out, r"(?m)^fps line 1 \[FPS [0-9.]+ \([0-9.]+ ms\)\]$")

            # The hub is at the picture's centre: the sails sweep the 100 x 100 pixels round it.
            sails = [centre(demoFlight.read_png(os.path.join(cwd, "screenshots", "sails%d.png" % i)), 50)
                     for i in (1, 2)]
            self.assertGreater(demoFlight.difference(*sails)[1], 0.02)
        finally:
            holder.cleanup()


    def test_fly_around_opens_the_world_and_escape_returns_to_the_start_screen_twice(self):
        flight = demoFlight.Flight()
        flight.wait(5)
        state = ('echo("%s " @ PlayView.isVisible() @ StartPanel.isVisible() @ Canvas.isCursorOn() @ " " @ '
                 '$Server::Running @ " " @ isObject(ServerConnection));')
        for _ in range(2):
            flight.console("StartFlyButton.performClick();")
            flight.wait(30)
            flight.console(state % "flying")
            flight.console("escapeFromKey(1);")
            flight.wait(5)
            flight.console(state % "left")
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(), option="-run")
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        shown = re.findall(r"(?m)^(?:flying|left) .*$|^Control object set\.$", result.stdout)
        # In the world: the view without the panel, the cursor off for mouse look, the server running.
        once = ["Control object set.", "flying 100 1 1", "left 011 0 0"]
        self.assertEqual(shown, once * 2, result.stdout)


    def test_p_flies_the_loop_g_picks_up_the_box_within_reach_and_the_door_sees_the_camera(self):
        key_g, key_p = 39, 48
        flight = demoFlight.Flight()
        flight.wait(30)
        where = ('echo("view " @ ServerConnection.getControlObject().getClassName() @ " " @ '
                 'ServerConnection.getControlObject().getPosition());')
        for steps in (0, 20, 20):
            if steps == 0:
                flight.events += [demoFlight.key(key_p, True), demoFlight.key(key_p, False)]
            flight.wait(steps or 5)
            flight.console(where)
        flight.events += [demoFlight.key(key_p, True), demoFlight.key(key_p, False)]
        flight.wait(5)
        flight.console(where)
        for place in ('"0 -60 2"', '"0 -6 2"'):
            flight.console("ClientGroup.getObject(0).camera.setTransform(missionLookAt("
                           "VectorAdd(DemoBox.getPosition(), %s), DemoBox.getPosition(), 0.2));" % place)
            flight.wait(3)
            flight.events += [demoFlight.key(key_g, True), demoFlight.key(key_g, False)]
            flight.wait(5)
            flight.console('echo("box hidden " @ DemoBox.isHidden());')
        # In the doorway, then well in front of it: the trigger's next think sees it gone.
        for place in ('"2 -2 2"', '"2 -20 2"'):
            flight.console("ClientGroup.getObject(0).camera.setTransform(missionLookAt("
                           "VectorAdd(BuildingDoor.getPosition(), %s), DemoBuilding.getPosition(), 0));" % place)
            flight.wait(5)
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data())
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        views = re.findall(r"(?m)^view (\w+) (\S+ \S+ \S+)$", out)
        self.assertEqual([kind for kind, _ in views], ["PathCamera"] * 3 + ["Camera"], out)
        # The loop camera flies; back on its own camera the view is where that camera was left.
        self.assertEqual(len({place for _, place in views[:3]}), 3)
        self.assertEqual(views[3][1], "-170 140 105")
        self.assertEqual(re.findall(r"(?m)^box hidden \d$|^Chat: .*$", out)[1:],
                         ["Chat: Nothing to pick up here.", "box hidden 0",
                          "Chat: Player 1 picked up a box.", "box hidden 1",
                          "Chat: You are at the building's door.", "Chat: You left the building's door."])
        self.assertEqual(re.findall(r"(?m)^Camera \d+ (entered|left) BuildingDoor\.$", out), ["entered", "left"])

    def test_fly_and_shot_save_the_world_and_say_where(self):
        with tempfile.TemporaryDirectory() as root:
            cwd = demoFlight.game_copy(root, GAME_DIR, CONTENT_DIR)
            result = subprocess.run([KAVREL, "-fly", "-shot", "screenshots/first.png"], cwd=cwd, capture_output=True,
                                    text=True, timeout=300, env=demoFlight.offscreen_environment())
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            path = os.path.join(cwd, "screenshots", "first.png")
            self.assertIn("Screenshot saved to " + path, result.stdout.splitlines())
            width, height, rows = demoFlight.read_png(path)
            self.assertEqual((width, height), (800, 600))
            # The world, not the start screen's flat panel: many colours.
            self.assertGreater(len(set(rows[height // 2][i:i + 3] for i in range(0, width * 3, 3))), 100)


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
