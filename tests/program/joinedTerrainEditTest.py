#!/usr/bin/env python3
"""Host and Join: the host's terrain brush, held with the mouse, raises the ground of the players who
joined, and a player who joins afterwards gets the raised ground too.

The host runs on an X server of the test's own (Xvfb) with a real window, its keys and mouse going in
through the X server's test extension as a player's do: O (the observer camera), F11, ctrl T, and the
left button held on the ground. The joined players are two more kavrel processes over loopback, the
second joining after the raise. Each joined player's copy of the terrain, saved from its ghost, holds
the host's heights and material bytes point for point; the first joined player's fighter, standing on
the raised ground, is alive, lost no point and stands on the new ground.

A whole new terrain from the terraformer, laid on by a dedicated server, reaches its joined player too;
when it lowers the ground by 100 m, a joined player's fighter and a bot standing on it come down with it
alive, no point lost, the parked car comes down unharmed, and the whole new terrain reaches two joined
players (the time each took is printed).

The first test is skipped where Xvfb or the test extension's library is missing.

Usage: joinedTerrainEditTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                               [--shard K/N] [unittest arguments]
"""
import os
import re
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
import journalReplayTest  # noqa: E402
from programSupport import ConsoleProgram, shard_arguments  # noqa: E402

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


# Lowers the whole terrain by %by metres through the terraformer, its shape kept: the register read
# from the terrain, laid on again from the lowest height less %by over the same range.
LOWER_TERRAIN = ('function lowerTerrain(%by) { %corner = Terrain.getPosition(); %s = Terrain.squareSize;'
                 ' %lo = 100000; %hi = -100000; for (%y = 0; %y < 256; %y++) for (%x = 0; %x < 256; %x++) {'
                 ' %h = getTerrainHeight(getWord(%corner, 0) + %x * %s SPC getWord(%corner, 1) + %y * %s);'
                 ' if (%h < %lo) %lo = %h; if (%h > %hi) %hi = %h; }'
                 ' %tf = new Terraformer(); %tf.setTerrainInfo(256, %s, %lo - %by, %hi - %lo, 0);'
                 ' %tf.terrainData(0); %laid = %tf.setTerrain(0); %tf.delete(); return %laid SPC %lo; }')
# A fighter's state: dead or not, its record's deaths and kills, its foot's height over the ground.
FIGHTER = ('function fighterState(%f) { %b = %f.getWorldBox(); %c = (getWord(%b, 0) + getWord(%b, 3)) / 2 SPC'
           ' (getWord(%b, 1) + getWord(%b, 4)) / 2; return (!isObject(%f) || %f.getState() $= "Dead") SPC'
           ' %f.record.deaths SPC %f.record.kills SPC getWord(%b, 2) - getTerrainHeight(%c) SPC getTerrainHeight(%c); }')
# A vehicle's state: its damage, its box's foot over the ground, the ground.
VEHICLE = ('function vehicleState(%v) { %b = %v.getWorldBox(); %c = (getWord(%b, 0) + getWord(%b, 3)) / 2 SPC'
           ' (getWord(%b, 1) + getWord(%b, 4)) / 2;'
           ' return %v.getDamageLevel() SPC getWord(%b, 2) - getTerrainHeight(%c) SPC getTerrainHeight(%c); }')


def level_ground(terrain_file, least):
    """The first grid point of a saved terrain at least `least` high amid level ground (its 3 x 3
    points within 2 m), as (x, y)."""
    with open(terrain_file, "rb") as f:
        data = f.read(GROUND_BYTES)
    heights = struct.unpack("<65536H", data[1:1 + 2 * 65536])
    at = lambda x, y: heights[y * 256 + x] / 32.0  # noqa: E731
    for y in range(1, 255):
        for x in range(1, 255):
            if at(x, y) >= least and all(abs(at(x + i % 3 - 1, y + i // 3 - 1) - at(x, y)) < 2 for i in range(9)):
                return x, y
    raise AssertionError(f"no level ground over {least} m")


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
        # A pass of its loop a millisecond apart did nothing for the waits on the host's ground: one
        # at most every 100 ms.
        client.type("$pref::timeManagerProcessInterval = 100;")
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
            # Looked at again soon: the ground comes over seconds, and a look (a save of 200 KB) is cheap.
            time.sleep(0.5)
        differing = sum(1 for i in range(1, GROUND_BYTES - 65536, 2) if seen[i:i + 2] != host_ground[i:i + 2])
        self.assertEqual(differing, 0, name + ": heights that differ from the host's")
        self.assertEqual(seen, host_ground, name + ": material bytes that differ from the host's")

    def test_the_host_brush_raises_the_ground_of_joined_players_and_of_later_ones(self):
        x = journalReplayTest.Display()
        self.addCleanup(x.close)
        self.host = self.start("host", ["-host", "-port", "0"], journalReplayTest.session_environment(x.name))
        # The host's window drew a frame on every pass of its loop, a millisecond apart, through the
        # joins, the held button and the waits for the ground to arrive, and no picture is looked at:
        # one frame in ten is drawn (the mouse meets the ground through the last one drawn, and the
        # brush follows the ticks), a pass at most every 30 ms, so that its server sends at its rate.
        self.host.type("$pref::timeManagerProcessInterval = 30; $frameSkip = 10;")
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

    def test_fighters_on_ground_the_terraformer_lowers_come_down_with_it_alive(self):
        self.host = self.start("server", ["-dedicated", "-port", "0", "-mission", "valley"], client_environment())
        port = int(self.host.wait_for(r"UDP initialized on port (\d+)").group(1))
        self.host.wait_for(r"Dedicated server ready\.")
        self.host.type("skirmishBotsFight(false);")
        self.host.type(LOWER_TERRAIN)
        self.host.type(FIGHTER)
        self.host.type(VEHICLE)
        first = self.join("first", port)
        second = self.join("second", port)
        # The first joined player's fighter and a bot stand on level ground high enough to go 100 m down
        # (heights stop at 0: the valley's lower ground is laid at 0, under cliffs that no bot may walk
        # off meanwhile, so every bot stands still).
        corner = [float(v) for v in self.host.ask("Terrain.getPosition()", "corner").split()]
        square = float(self.host.ask("Terrain.squareSize", "square"))
        x, y = level_ground(os.path.join(CONTENT_DIR, "terrains", "demo.ter"), 130)
        at = (corner[0] + x * square, corner[1] + y * square)
        self.host.type('for ($i = 0; $i < SkirmishRecords.getCount(); $i++) { $r = SkirmishRecords.getObject($i);'
                       ' if (isObject($r.fighter) && !$r.client) stopBot($r.fighter); }')
        self.host.type('$joined = ClientGroup.getObject(0).player; $bot = PathBot0;'
                       ' $at = "%s %s"; $joined.setTransform($at SPC getTerrainHeight($at) + 0.2 SPC "0 0 1 0");'
                       ' $botAt = getWord($at, 0) + 8 SPC getWord($at, 1);'
                       ' $bot.setTransform($botAt SPC getTerrainHeight($botAt) + 0.2 SPC "0 0 1 0");' % tuple(at))
        time.sleep(3)
        before = {}
        for name in ("$joined", "$bot"):
            state = self.host.ask(f"fighterState({name})", "before").split()
            self.assertEqual(state[:3], ["0", "0", "0"], name + ":\n" + self.host.output()[-3000:])
            self.assertLess(abs(float(state[3])), 0.3, name + " stands on the ground before the edit")
            before[name] = float(state[4])
        # The car parked by the house, on its wheels.
        car = [float(v) for v in self.host.ask("vehicleState(ParkedCar)", "car").split()]
        self.assertLess(car[1], 1.5, "the car stands on the ground before the edit")

        applied = time.time()
        laid = self.host.ask("lowerTerrain(100)", "lowered").split()
        self.assertEqual(laid[0], "1")
        # Long enough for a fall of 100 m (4.5 s) and its landing.
        time.sleep(8)
        for name in ("$joined", "$bot"):
            state = self.host.ask(f"fighterState({name})", "after").split()
            self.assertEqual(state[:3], ["0", "0", "0"], name + " is alive and lost no point:\n" + "\n".join(
                line for line in self.host.output().splitlines() if re.search(r"fell|killed|death", line)))
            self.assertAlmostEqual(float(state[4]), before[name] - 100, delta=0.2, msg=name + "'s ground went down")
            self.assertLess(abs(float(state[3])), 0.3, name + " stands on the new ground")
        # The car's ground went down too (there to the height floor, 0): it stands on the new ground,
        # unharmed.
        after = [float(v) for v in self.host.ask("vehicleState(ParkedCar)", "car").split()]
        self.assertLess(after[2], car[2] - 30, "the car's ground went down")
        self.assertEqual(after[0], car[0], "the car's damage")
        self.assertLess(abs(after[1] - car[1]), 0.6, "the car stands on the new ground")
        self.assertNotRegex(self.host.output(), r"(?m)fell below the world|fell to death")

        # The whole new terrain reaches both joined players; the first one's fighter stands on it there.
        for client, name in ((first, "firstview"), (second, "secondview")):
            self.assert_same_ground(client, name)
            print(f"\n{name}: the lowered terrain arrived {time.time() - applied:.0f} s after the apply", flush=True)
        client_box = first.ask("ServerConnection.getControlObject().getWorldBox()", "box").split()
        centre = [(float(client_box[i]) + float(client_box[i + 3])) / 2 for i in range(2)]
        # The host's heights are the client's now.
        ground = float(self.host.ask('getTerrainHeight("%g %g")' % tuple(centre), "under"))
        self.assertLess(abs(float(client_box[2]) - ground), 0.3,
                        f"the joined fighter stands on its client's new ground: {client_box} over {ground}")
        self.assertEqual(self.host.ask("fighterState($joined)", "end").split()[:3], ["0", "0", "0"])


# Seconds each test takes alone: --shard deals them out by these.
COSTS = {
    "test_the_host_brush_raises_the_ground_of_joined_players_and_of_later_ones": 28,
    "test_fighters_on_ground_the_terraformer_lowers_come_down_with_it_alive": 23,
    "test_a_new_terrain_from_the_terraformer_reaches_a_joined_player": 18,
}


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    rest = shard_arguments(JoinedTerrainEdit, sys.argv[4:], COSTS)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
