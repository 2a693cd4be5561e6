#!/usr/bin/env python3
"""A client joins a server whose mission holds an interior map it lacks: tetrahedra whose faces each
name a texture of their own, none of which the server has. The client downloads the map, asks for
each texture under each of its extensions, hears for each that the server has none, and joins: the
map in its world, the server's chat line heard. Answers that the server lacks a file bring no bytes:
they must not end the join as a download too slow, however long they take.

Usage: missingTexturesJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402

# 1000 faces, 4000 names asked for. A thousand tetrahedra (16,000 names) join alike, in about three
# quarters of a minute in the optimized build: most of it the map's 220 KB at the game's rates.
TETRAHEDRA = 250
# The extensions a texture is looked for under (the name alone is never asked for).
EXTENSIONS = 4


def tetrahedra_map(count):
    """A map of `count` tetrahedra on a grid, each face naming its own texture."""
    def minus(a, b):
        return tuple(x - y for x, y in zip(a, b))

    def cross(a, b):
        return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

    def dot(a, b):
        return sum(x * y for x, y in zip(a, b))

    lines = ['{\n"classname" "worldspawn"\n']
    side = 1
    while side ** 3 < count:
        side += 1
    for n in range(count):
        x, y, z = (n % side) * 32, (n // side % side) * 32, (n // side // side) * 32
        corners = [(x, y, z), (x + 16, y, z), (x, y + 16, z), (x, y, z + 16)]
        lines.append("{\n")
        for face in range(4):
            p = [corners[i] for i in range(4) if i != face]
            # The three points turn so that their normal, (p2 - p1) x (p3 - p1), points inside.
            if dot(cross(minus(p[1], p[0]), minus(p[2], p[0])), minus(corners[face], p[0])) < 0:
                p[1], p[2] = p[2], p[1]
            points = " ".join("( %d %d %d )" % q for q in p)
            lines.append("%s t%d_%d [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n" % (points, n, face))
        lines.append("}\n")
    lines.append("}\n")
    return "".join(lines)


# On the client: the interior maps among its ghosts.
MAP_GHOSTS = ('function mapGhosts() { %n = 0; if (!isObject(ServerConnection)) return -1;'
              ' for (%i = 0; %i < ServerConnection.getCount(); %i++)'
              ' if (ServerConnection.getObject(%i).getClassName() $= "InteriorMap") %n++; return %n; }')

# The client's loop at most every 30 ms, its window not drawn: nothing here looks at a picture, and a
# pass every 100 ms would make each request for the next names wait for it.
CLIENT_PACE = "$pref::timeManagerProcessInterval = 30; $frameSkip = 1000000;"


class MissingTexturesJoin(unittest.TestCase):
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

    def test_a_map_naming_thousands_of_textures_the_server_lacks_joins(self):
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
        client.type(MAP_GHOSTS)
        client.wait_for(r"^Sending request for file content/t0_0\.")
        # However long the answers take on a loaded machine: the join ends only by completing or failing.
        ended = client.wait_for(r"^Mission lighting done\.$|^The connection failed|^Connection error",
                                timeout=twoProcessTest.WAIT * 5)
        self.assertEqual(ended.group(0), "Mission lighting done.", client.output()[-3000:])
        self.assertEqual(client.ask("mapGhosts()", "mapGhosts"), "1", client.output()[-3000:])
        mark = client.mark()
        server.type('chatNoticeToAll("still " @ "here", 0);')
        client.wait_for(r"^Chat: still here$", after=mark)

        printed = client.output()
        self.assertIn("Saving file content/tetrahedra.map.", printed)
        self.assertNotRegex(printed, r"Invalid packet|Connection error|connection failed|timed out|too slowly")
        # Each face's texture was asked for under each extension, and the server sent none.
        requested = set(re.findall(r"^Sending request for file (content/t\d+_\d\.\w+)$", printed, re.M))
        self.assertEqual(len(requested), TETRAHEDRA * 4 * EXTENSIONS)
        self.assertIsNone(re.search(r"Sending file 'content/t\d|TimedOut", server.output()))


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
