#!/usr/bin/env python3
"""Host and Join: the host's terrain brush, held with the mouse, raises the ground of the players who
joined, and a player who joins afterwards gets the raised ground too.

The host runs on an X server of the test's own (Xvfb) with a real window, its keys and mouse going in
through the X server's test extension as a player's do: O (the observer camera), F11, ctrl T, and the
left button held on the ground. The joined players are two more kavrel processes over loopback, the
second joining after the raise. Each joined player's copy of the terrain, saved from its ghost, holds
the host's heights and material bytes point for point; the first joined player's fighter, standing on
the raised ground, is alive, lost no point and stands on the new ground.

A whole new terrain from the terraformer, laid on by a dedicated server, reaches its joined player too.

The first test is skipped where Xvfb or the test extension's library is missing.

Usage: joinedTerrainEditTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
import journalReplayTest  # noqa: E402
from programSupport import ConsoleProgram  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300  # seconds; every wait is bounded, generously for a loaded machine
# Seconds the host holds the left button: the editor's gentle raise, a metre or two a second.
HOLD_SECONDS = 5
# The heights and material bytes of a saved terrain (version byte, 65536 heights, 65536 bytes).
GROUND_BYTES = 1 + 2 * 65536 + 65536

# The brush's grid point in the world and the ground there; the client's terrain ghost.
BRUSH_GROUND = ('function brushGround() { %g = ETerrainEditor.getBrushPos(); %corner = Terrain.getPosition();'
                ' %xy = getWord(%corner, 0) + getWord(%g, 0) * Terrain.squareSize SPC'
                ' getWord(%corner, 1) + getWord(%g, 1) * Terrain.squareSize; return %xy SPC getTerrainHeight(%xy); }')
CLIENT_TERRAIN = ('function clientTerrain() { for (%i = 0; %i < ServerConnection.getCount(); %i++) {'
                  ' %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "TerrainBlock") return %o; }'
                  ' return 0; }')


def client_environment():
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", KAVREL_ALLOW_INSTANCES="1", CI="true", ALSOFT_DRIVERS="null")
    env.pop("DISPLAY", None)
    return env


class JoinedTerrainEdit(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.addCleanup(self.root.cleanup)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.quit()

    def start(self, name, args, env):
        cwd = demoFlight.game_copy(os.path.join(self.root.name, name), GAME_DIR, CONTENT_DIR)
        program = ConsoleProgram([KAVREL] + args + ["-console"], cwd, env, WAIT)
        program.folder = cwd
        self.programs.append(program)
        return program

    def join(self, name, port):
        client = self.start(name, ["-connect", f"IP:127.0.0.1:{port}"], client_environment())
        client.wait_for(r"^(?:% )?Control object set\.$")
        client.type(CLIENT_TERRAIN)
        return client

    def host_ground(self):
        return self.ground(self.host, self.host.folder, "hostview")

    def ground(self, program, folder, file):
        """The heights and material bytes of the terrain `program` saves as missions/<file>.ter."""
        tag = "saved" + file
        self.assertEqual(program.ask(f'{"Terrain" if program is self.host else "clientTerrain()"}'
                                     f'.save("missions/{file}.ter")', tag), "1")
        with open(os.path.join(folder, "missions", file + ".ter"), "rb") as f:
            return f.read(GROUND_BYTES)

    def assert_same_ground(self, client, name):
        """Waits until the client's terrain holds the host's ground, point for point."""
        host_ground = self.host_ground()
        deadline = time.time() + WAIT
        while True:
            seen = self.ground(client, client.folder, name)
            if seen == host_ground or time.time() > deadline:
                break
            time.sleep(2)
        differing = sum(1 for i in range(1, GROUND_BYTES - 65536, 2) if seen[i:i + 2] != host_ground[i:i + 2])
        self.assertEqual(differing, 0, name + ": heights that differ from the host's")
        self.assertEqual(seen, host_ground, name + ": material bytes that differ from the host's")

    def test_the_host_brush_raises_the_ground_of_joined_players_and_of_later_ones(self):
        x = journalReplayTest.Display()
        self.addCleanup(x.close)
        self.host = self.start("host", ["-host", "-port", "0"], journalReplayTest.session_environment(x.name))
        port = int(self.host.wait_for(r"UDP initialized on port (\d+)").group(1))
        self.host.wait_for(r"^(?:% )?Control object set\.$")
        self.host.type("skirmishBotsFight(false);")
        self.host.type(BRUSH_GROUND)
        first = self.join("first", port)
        self.host.wait_for(r"Datablocks loaded by Player 2\.")

        # The host's player: the observer camera over the windmill's meadow, F11, ctrl T.
        x.focus_program_window()
        x.hold("o", 0.1)
        time.sleep(1)
        self.host.ask('ClientGroup.getObject(0).camera.setTransform(missionLookAt(VectorAdd(Windmill.getPosition(),'
                      ' "24 24 14"), VectorAdd(Windmill.getPosition(), "0 0 5"), 0.26))', "placed")
        time.sleep(1)
        x.hold("F11", 0.1)
        time.sleep(2)
        x.key("Control_L", True)
        x.hold("t", 0.1)
        x.key("Control_L", False)
        self.host.wait_for(r"^(?:% )?Editor mode terrain$")
        width, height = (int(v) for v in self.host.ask("Canvas.getExtent()", "extent").split())
        x.move_to(width // 2 - 60, height - 120)
        time.sleep(1)
        brush = self.host.ask("brushGround()", "brush").split()
        self.assertEqual(len(brush), 3, brush)
        # The joined player's fighter stands on the ground the brush will raise, a few metres from its
        # centre, and is left there (its player's client sends no moves).
        self.host.type('$joined = ClientGroup.getObject(1).player; $at = getWords(VectorAdd("%s %s 0", "4 3 0"), 0, 1);'
                       ' $joined.setTransform($at SPC getTerrainHeight($at) + 0.1 SPC "0 0 1 0");' % (brush[0], brush[1]))
        self.assertEqual(self.host.ask("$joined.record.deaths", "stood"), "0")
        time.sleep(1)

        # The left button held on the ground.
        x.xtst.XTestFakeButtonEvent(x.display, 1, 1, 0)
        x.x11.XSync(x.display, 0)
        time.sleep(HOLD_SECONDS)
        x.xtst.XTestFakeButtonEvent(x.display, 1, 0, 0)
        x.x11.XSync(x.display, 0)
        time.sleep(1)
        raised = float(self.host.ask('getTerrainHeight("%s %s")' % (brush[0], brush[1]), "raised"))
        self.assertGreater(raised - float(brush[2]), 2.0, "the held button raised the ground")

        # The joined player's ground is the host's.
        self.assert_same_ground(first, "firstview")
        # Its fighter: alive, no point lost, on the new ground (the host's heights are its client's).
        state = self.host.ask('($joined.getState() $= "Dead") SPC $joined.record.deaths SPC $joined.record.kills', "fighter")
        self.assertEqual(state, "0 0 0", "\n".join(l for l in self.host.output().splitlines()
                                                    if re.search(r"fell|killed|death|own hand|drown", l)))
        client_box = first.ask("ServerConnection.getControlObject().getWorldBox()", "box").split()
        centre = [(float(client_box[i]) + float(client_box[i + 3])) / 2 for i in range(2)]
        ground = float(self.host.ask('getTerrainHeight("%g %g")' % tuple(centre), "under"))
        self.assertGreater(float(client_box[2]) - ground, -0.1, "the joined fighter stands on its client's ground")
        self.assertGreater(ground - float(brush[2]), 0.5, "the joined fighter stands on raised ground")

        # A player who joins now loads the terrain's file as it was and gets the raise too.
        late = self.join("late", port)
        self.assert_same_ground(late, "lateview")
        self.assertNotRegex(self.host.output(), r"(?m)fell below the world|fell to death")

    def test_a_new_terrain_from_the_terraformer_reaches_a_joined_player(self):
        self.host = self.start("server", ["-dedicated", "-port", "0", "-mission", "valley"], client_environment())
        port = int(self.host.wait_for(r"UDP initialized on port (\d+)").group(1))
        self.host.wait_for(r"Dedicated server ready\.")
        self.host.type("skirmishBotsFight(false);")
        client = self.join("client", port)
        before = self.host_ground()
        self.host.type('$tf = new Terraformer(); $tf.setTerrainInfo(256, 8, 20, 200, 0);'
                       '$tf.fBm(0, 4, 0.5, "Normal", 7); echo("laid " @ $tf.setTerrain(0));')
        self.host.wait_for(r"^(?:% )?laid 1$")
        self.assertNotEqual(self.host_ground()[1:GROUND_BYTES - 65536], before[1:GROUND_BYTES - 65536])
        self.assert_same_ground(client, "clientview")


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
