#!/usr/bin/env python3
"""The valley's bot on a dedicated server: the mission's path graph compiled into cache/valley.path at
the first load, that file reused by the next load and compiled again when the mission moves a node;
and four bots that walk round its nodes in their order.

Usage: botDemoTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import pathlib
import shutil
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from programSupport import ConsoleProgram, copy_game  # noqa: E402

KAVREL = None
GAME_DIR = None
CONTENT_DIR = None
WAIT = 120  # seconds; every wait is bounded, generously for sanitizer builds on a loaded machine


class Server(ConsoleProgram):
    """A dedicated server of the valley in `folder`, typed to through its console."""

    def __init__(self, folder):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true", KAVREL_ALLOW_INSTANCES="1")
        env.pop("DISPLAY", None)
        super().__init__([KAVREL, "-dedicated", "-mission", "valley", "-port", "0", "-console"], folder, env,
                         WAIT)


def read_path_file(path):
    """The nodes ((x, y, z, moveMod) each) and the next-hop table of a .path file."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 0)[0]
    at = 4
    nodes = []
    for _ in range(count):
        length = data[at]
        nodes.append(tuple(float(v) for v in data[at + 1:at + 1 + length].decode().split(" ")))
        at += 1 + length
    table = list(struct.unpack_from("<%di" % (count * count), data, at))
    assert at + 4 * count * count == len(data), "bytes after the table"
    return nodes, table


class BotDemo(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.dir.name, "game")
        copy_game(GAME_DIR, self.folder, CONTENT_DIR)
        shutil.copytree(CONTENT_DIR, os.path.join(self.folder, "content"))
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.quit()
        self.dir.cleanup()

    def start(self):
        server = Server(self.folder)
        self.servers.append(server)
        server.wait_for(r"Dedicated server ready\.")
        return server

    def test_the_graph_is_compiled_once_and_reused_until_the_mission_moves_a_node(self):
        server = self.start()
        server.wait_for(r"Bot path graph of 6 nodes compiled into cache/valley\.path\.")
        server.quit()
        nodes, table = read_path_file(os.path.join(self.folder, "cache", "valley.path"))
        self.assertEqual(len(nodes), 6)
        self.assertEqual([(x, y) for x, y, _, _ in nodes],
                         [(-330, 195), (-318, 182), (-305, 175), (-295, 185), (-300, 198), (-322, 198)])
        # Every node reaches every other over the ring; the table says where to go first.
        for i in range(6):
            for j in range(6):
                self.assertEqual(table[i * 6 + j] == -1, i == j, (i, j))
        cache = pathlib.Path(self.folder, "cache", "valley.path")
        first = cache.read_bytes()

        server = self.start()
        server.wait_for(r"Bot path graph of 6 nodes loaded from cache/valley\.path\.")
        self.assertEqual(server.ask("BotGraph.getNextNodeIndexOnPath(0, 3)", "HOP"), str(table[3]))
        server.quit()
        self.assertEqual(cache.read_bytes(), first)

        mission = os.path.join(self.folder, "missions", "valley.mis")
        with open(mission) as f:
            text = f.read()
        with open(mission, "w") as f:
            f.write(text.replace('$Mission::botNode[0] = "-330 195";', '$Mission::botNode[0] = "-331 194";'))
        server = self.start()
        server.wait_for(r"Bot path graph of 6 nodes compiled into cache/valley\.path\.")
        server.quit()
        nodes, _ = read_path_file(os.path.join(self.folder, "cache", "valley.path"))
        self.assertEqual(nodes[0][:2], (-331, 194))


    def test_a_cache_file_whose_node_count_overflows_its_size_is_refused_and_compiled_afresh(self):
        # A sparse file of just over 2 GiB naming 2^31 nodes: their size, reckoned in 64 bits, wrapped
        # to less than the file. The load is refused without a message; the mission starts all the
        # same and writes a good file.
        cache = pathlib.Path(self.folder, "cache", "valley.path")
        cache.parent.mkdir()
        with open(cache, "wb") as f:
            f.write(struct.pack("<I", 1 << 31))
            f.truncate((1 << 31) + 64)
        server = self.start()
        server.wait_for(r"Bot path graph of 6 nodes compiled into cache/valley\.path\.")
        self.assertEqual(server.ask("BotGraph.nodeCount()", "COUNT"), "6")
        self.assertNotIn("AIPathNodeGraph", server.output())
        server.quit()
        nodes, _ = read_path_file(str(cache))
        self.assertEqual(len(nodes), 6)

    def test_four_bots_walk_the_loop(self):
        # The skirmish's bots walk the loop without fighting: the server reads this before the mission.
        with open(os.path.join(self.folder, "prefs.cs"), "w") as f:
            f.write("$Skirmish::botsFight = false;\n")
        server = self.start()
        server.wait_for(r"Bot path graph of 6 nodes")
        # Without the mission's own player datablock the bots walk with a test one.
        if server.ask("isObject(PathBot0)", "HAVEBOT") != "1":
            server.type('datablock PlayerData(TestBotData) { shapeFile = "content/shapes/box.dts"; };'
                        ' $Mission::botData = TestBotData; startMissionBots("valley");')
        bots = ["PathBot%d" % i for i in range(4)]
        starts = {}
        for bot in bots:
            self.assertEqual(server.ask("isObject(%s)" % bot, "MADEBOT"), "1")
            starts[bot] = server.ask("%s.getPosition()" % bot, "START")
        self.assertEqual(len(set(starts.values())), 4)
        self.assertEqual(server.ask("isObject(PathBot4)", "NOFIFTH"), "0")
        deadline = time.time() + 240
        for bot in bots:
            goals = 0
            while time.time() < deadline and goals < 2:
                time.sleep(1)
                goals = int(server.ask("%s.goalsReached + 0" % bot, "GOALS"))
            self.assertGreaterEqual(goals, 2, server.output())
            self.assertEqual(server.ask("%s.stuckCount + 0" % bot, "STUCK"), "0", bot)
            self.assertNotEqual(server.ask("%s.getPosition()" % bot, "NOW"), starts[bot])


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
