#!/usr/bin/env python3
"""A client joins a server whose mission holds a downloaded map of 3000 tetrahedra, 12,000 texture
names the server lacks. Registering the map looks for every name in the client's folders: the last
name is looked for, found nowhere and asked for, and the client's own ticks run on while it joins.
How long the loop is held is measured by bench/mapJoinBench.py (goal: under a second), not here: a
test holds on a starved machine.

Usage: bigMapTexturesJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
from missingTexturesJoinTest import CLIENT_PACE, tetrahedra_map  # noqa: E402

TETRAHEDRA = 3000


class BigMapTexturesJoin(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.peers = []

    def tearDown(self):
        for peer in self.peers:
            peer.quit()
        self.dir.cleanup()

    def start(self, name, args, **kw):
        peer = twoProcessTest.Peer(os.path.join(self.dir.name, name), args, **kw)
        self.peers.append(peer)
        return peer

    def test_a_map_of_twelve_thousand_missing_textures_is_registered_and_each_name_asked_for(self):
        map_file = os.path.join(self.dir.name, "tetrahedra.map")
        with open(map_file, "w") as f:
            f.write(tetrahedra_map(TETRAHEDRA))
        server = self.start("server", ["-dedicated", "-port", "0", "-mission", "valley"],
                            copies={"content/tetrahedra.map": map_file})
        port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
        server.wait_for(r"^Dedicated server ready\.")
        server.type("skirmishBotsFight(false);")
        server.type('new InteriorMap(Tetrahedra) { File = "content/tetrahedra.map"; position = "0 0 250"; };'
                    ' MissionGroup.add(Tetrahedra); Tetrahedra.setScopeAlways(); echo("map " @ "placed");')
        server.wait_for(r"^map placed$")

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.type(CLIENT_PACE)
        client.type('function tick() { echo("tick " @ getRealTime()); schedule(20, 0, tick); } tick();')
        ended = client.wait_for(r"^Mission lighting done\.$|^The connection failed|^Connection error",
                                timeout=twoProcessTest.WAIT * 10)
        printed = client.output()
        self.assertEqual(ended.group(0), "Mission lighting done.", printed[-3000:])
        # The map was registered: every face's texture looked for, found nowhere.
        self.assertIn("Could not locate texture: content/t%d_3" % (TETRAHEDRA - 1), printed)
        self.assertIn("Sending request for file content/t%d_3.png" % (TETRAHEDRA - 1), printed)

        self.assertGreater(len(re.findall(r"^tick (-?\d+)$", printed, re.M)), 10)


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
