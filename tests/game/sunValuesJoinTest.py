#!/usr/bin/env python3
"""A client joins a server whose sun flare animates every channel over 1e-39 seconds (a rate past
every float) and whose Sun, once it stands, has an ambient of 350,000: the client draws the flare and
scores the lights on every frame, plays on, and (in the sanitizer build) reports nothing undefined.

Usage: sunValuesJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
import valuesJoin  # noqa: E402

CHANNELS = ("Colour", "Brightness", "Rotation", "Size", "Azimuth", "Elevation")
SETTINGS = [
    ("fxSunLight", " ".join(f"%o.Anim{c} = true; %o.{c}Time = 1e-39;" for c in CHANNELS)),
    ("Sun", '%o.ambient = "3.5e5 3.5e5 3.5e5 1";'),
]
SANITIZER_LINES = ("runtime error:", "AddressSanitizer", "UndefinedBehaviorSanitizer")


class SunValuesJoin(valuesJoin.ValuesJoin):
    def test_a_flare_of_endless_rates_and_a_sun_past_the_scores_range_are_drawn_and_the_client_plays_on(self):
        server, port = self.start_server("sunValues", valuesJoin.mission_text(twoProcessTest.GAME_DIR, "sunValues",
                                                                             SETTINGS))
        self.assertEqual(server.ask('getWord(firstOf(MissionGroup, "Sun").ambient, 0)', "ambient"), "350000")
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)
        client.wait_for(r"^Mission lighting done\.$")
        # The values reached the client as the server holds them.
        client.poll('(firstOf(ServerConnection, "fxSunLight") != 0)', "flare", "1")
        self.assertEqual(float(client.ask('firstOf(ServerConnection, "fxSunLight").ElevationTime', "time")), 1e-39)
        self.assertEqual(client.ask('getWord(firstOf(ServerConnection, "Sun").ambient, 0)', "ambient"), "350000")
        # A second of the client's frames, then it still answers the server.
        mark = client.mark()
        client.type('schedule(1000, 0, echo, "a second on");')
        client.wait_for(r"^a second on$", after=mark)
        server.type('chatNoticeToAll("still " @ "here", 0);')
        client.wait_for(r"^Chat: still here$", after=mark)
        printed = "\n".join(client.snapshot())
        self.assertNotRegex(printed, r"Invalid packet|Connection error|connection failed|timed out")
        for text in SANITIZER_LINES:
            self.assertNotIn(text, printed)


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
