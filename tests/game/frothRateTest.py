#!/usr/bin/env python3
"""A server's players froth a billion times faster than the game's (DemoPlayer.splashFreqMod 1e9): a
client whose own player swims in the valley's lake, and so sees froth asked for every frame, goes on
drawing frames and answering its console, and stays joined.

Usage: frothRateTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402

# Frames the client is asked to draw with its player swimming, and lines it is asked to answer
# between them.
FRAMES = 30

# The client's player kept in the lake: every 2 s put back at its middle, its feet under the water
# and its head above it, while the client swims it forward (at 5 units a second at most).
SWIM = ('function swim() { %p = ClientGroup.getObject(0).player; if (isObject(%p))'
        ' %p.setTransform("-210 250" SPC $Mission::lakeLevel - 1 SPC "0 0 1 0");'
        ' $swim = schedule(2000, 0, swim); } swim();')


class FrothRate(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.peers = []

    def tearDown(self):
        for peer in self.peers:
            peer.quit()
        self.dir.cleanup()

    def start(self, name, args, video="dummy"):
        peer = twoProcessTest.Peer(os.path.join(self.dir.name, name), args, video)
        self.peers.append(peer)
        return peer

    def test_a_client_whose_player_swims_in_froth_of_a_huge_rate_draws_frames_and_answers(self):
        server = self.start("server", ["-dedicated", "-port", "0", "-mission", "valley"])
        port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
        server.wait_for(r"^Dedicated server ready\.")
        server.type('skirmishBotsFight(false);')
        server.type('DemoPlayer.splashFreqMod = 1e9; echo("froth " @ DemoPlayer.splashFreqMod);')
        server.wait_for(r"^froth 1e\+09$")
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$")
        client.wait_for(r"^Mission lighting done\.$")
        rate = client.ask("ServerConnection.getControlObject().getDataBlock().splashFreqMod", "rate")
        self.assertEqual(rate, "1e+09")
        server.type(SWIM)
        client.type("$mvForwardAction = 1;")
        # The client's player swims in the lake as the client sees it.
        place = "ServerConnection.getControlObject().getPosition()"
        deadline = time.time() + twoProcessTest.WAIT
        while True:
            x, y, z = (float(v) for v in client.ask(place, "place").split())
            if abs(x + 210) < 20 and abs(y - 250) < 20 and abs(z - 49) < 1:
                break
            self.assertLess(time.time(), deadline, (x, y, z))
            time.sleep(0.2)
        # Each frame of the swimmer asks for billions of froth periods: frames are still drawn, and
        # every line typed between them is answered.
        first = int(client.ask("$TSControl::frameCount", "frames"))
        deadline = time.time() + twoProcessTest.WAIT
        asked = 0
        while True:
            drawn = int(client.ask("$TSControl::frameCount", "frames")) - first
            asked += 1
            if drawn >= FRAMES:
                break
            self.assertLess(time.time(), deadline, f"{drawn} frames drawn in {twoProcessTest.WAIT} s")
            time.sleep(0.1)
        sys.stderr.write(f"{drawn} frames drawn over {asked} answers\n")
        self.assertIsNone(client.proc.poll(), client.output()[-3000:])
        # Still joined: the server's chat line reaches it.
        server.type('chatNoticeToAll("still " @ "here", 0);')
        client.wait_for(r"^Chat: still here$")
        printed = "\n".join(client.snapshot())
        self.assertNotRegex(printed, r"Invalid packet|Connection error|connection failed|timed out")


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main(verbosity=2)
