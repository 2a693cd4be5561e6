#!/usr/bin/env python3
"""The demo's flight through the valley, replayed from its journal: the world arrives and the last
frame matches the reference picture; the frame-rate line and the metrics line report the world.

The frame (480 x 360, offscreen Mesa) is compared shrunk four times each way (120 x 90, each pixel
the mean of its block), which keeps the comparison to what the scene is rather than how a
rasteriser's edges fall: the mean channel difference must stay within MEAN_TOLERANCE levels (of
255) and at most FAR_SHARE of the pixels may have a channel off by more than 32 levels.
KAVREL_UPDATE_REFERENCES=1 (scripts/updateReferenceImages.sh) writes the reference instead.

Usage: demoFlightTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "demoFlight.png")
MEAN_TOLERANCE = 6.0
FAR_SHARE = 0.03


class DemoFlight(unittest.TestCase):
    def test_replayed_flight_ends_on_the_reference_frame_and_reports_its_world(self):
        flight = demoFlight.valley_flight([
            'screenShot("screenshots/flight.png", "PNG");',
            # The counters start with the first call; the second reports a frame they saw.
            "metrics();",
            "metrics();",
            "toggleFps(1);",
            'echo("fps line " @ PlayFps.isVisible() @ " [" @ PlayFps.getValue() @ "]");',
        ])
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
            # The mission area, sky, sun, terrain, lake, building, two emitters, windmill, three crates, flag
            # and the camera; the camera and the shapes near it are scoped.
            self.assertEqual(ghosts, 15)
            self.assertGreaterEqual(scoped, 1)
            self.assertLess(scoped, ghosts)
            self.assertRegex(out, r"(?m)^fps line 1 \[FPS [0-9.]+ \([0-9.]+ ms\)\]$")
        finally:
            holder.cleanup()


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
