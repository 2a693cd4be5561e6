#!/usr/bin/env python3
"""Bodies pushed to any finite speed on a dedicated server of the valley: a crate and a car pushed
with impulses of 1e6 and 1e10 (a crate at fifty thousand and five hundred million units a second),
and a crate spun by two opposite pushes; bodies and players whose scale or rotation a script sets
past any world's size (2e18, where a rotation's axis is not made a unit one: its matrix grows the
body as a scale does), and cars whose springs are that long. The server goes on ticking and
answering, and a joined client stays joined.

Usage: pushedBodiesTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
import programSupport  # noqa: E402  (on the path twoProcessTest gives)
import valuesJoin  # noqa: E402

# What is made beside the valley's own body of the class (`%o`), on the ground 30 units along y.
MAKE = {
    "RigidShape": "new RigidShape() { dataBlock = DemoCrateBody; };",
    "WheeledVehicle": "new WheeledVehicle() { dataBlock = DemoCar; };",
    "FlyingVehicle": "new FlyingVehicle() { dataBlock = DemoFlyer; };",
    "HoverVehicle": "new HoverVehicle() { dataBlock = DemoHovercraft; };",
    "AIPlayer": "new AIPlayer() { dataBlock = DemoPlayer; };",
    "AIGuard": "new AIGuard() { dataBlock = DemoPlayer; };",
}
# class, the pushes (point offset from the body's centre, impulse), and the least speed it then has
# (impulse / mass, with some room: the crate's mass is 20).
ROWS = [
    ("RigidShape", [("0 0 0", "1e6 0 0")], 4e4),
    ("RigidShape", [("0 0 0", "1e10 0 0")], 4e8),
    ("RigidShape", [("0 1 0", "1e6 0 0"), ("0 -1 0", "-1e6 0 0")], 0),
    ("WheeledVehicle", [("0 0 0", "1e6 0 0")], 0),
    ("WheeledVehicle", [("0 0 0", "1e10 0 0")], 0),
]
# Server time the pushed body flies before the client is asked about: a hundred ticks.
FLIGHT_MS = 3200
# class (made as above; "Player" is the joined client's own), field, value: set on a body on the ground.
SET_ROWS = [(name, field, value)
            for name in ("RigidShape", "WheeledVehicle", "FlyingVehicle", "HoverVehicle", "AIPlayer", "AIGuard")
            for field, value in (("scale", "2e18 2e18 2e18"), ("scale", "-2e18 -2e18 -2e18"),
                                 ("rotation", "2e18 2e18 2e18 2e18"))]
SET_ROWS += [("AIPlayer", "rotation", "-2e18 -2e18 -2e18 -2e18"),
             ("Player", "scale", "2e18 2e18 2e18"), ("Player", "rotation", "2e18 2e18 2e18 2e18")]
# A datablock's field (its value set back after) set under a body of the class made as above.
DATABLOCK_ROWS = [("DemoSpring", "length", value, "1", "WheeledVehicle") for value in ("2e18", "-2e18")]


class PushedBodies(valuesJoin.ValuesJoin):
    def joined(self):
        """A dedicated server of the valley and a client joined to it."""
        with open(os.path.join(twoProcessTest.GAME_DIR, "missions", "valley.mis")) as f:
            server, port = self.start_server("pushed", f.read())
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"])
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)
        return server, client

    def make(self, server, name, row):
        """$b: a body of the class made beside the valley's own (or its crate), on the ground 30 units
        along y."""
        server.type(f'$o = firstOf(MissionGroup, "{name}"); if (!$o) $o = firstOf(MissionGroup, "RigidShape");'
                    f' $b = {MAKE[name]}'
                    f' $b.setTransform(VectorAdd(missionGround(getWords(VectorAdd($o.getPosition(), "0 30 0"), 0, 1)), "0 0 2"));'
                    ' MissionGroup.add($b);')
        self.assertEqual(server.ask("isObject($b)", f"made{row}"), "1")

    def still_there(self, server, client, row):
        """The server ticks on from $t and the client hears it."""
        # The server's time passes a hundred ticks within the (generous) wait; the faults held each
        # tick for seconds to minutes.
        self.assertEqual(server.poll(f"(getSimTime() - $t > {FLIGHT_MS})", f"ticked{row}", "1"), "1")
        self.assertEqual(server.ask("ClientGroup.getCount()", f"clients{row}"), "1")
        server.type(f'chatNoticeToAll("still " @ "here {row}", 0);')
        client.wait_for(rf"^Chat: still here {row}$")

    def assert_not_dropped(self, client):
        dropped = re.compile(r"timed out|stopped answering|Connection error|connection failed|Invalid packet")
        self.assertEqual([line for line in client.snapshot() if dropped.search(line)], [])

    def test_bodies_pushed_to_any_finite_speed_leave_the_server_ticking_and_the_client_joined(self):
        server, client = self.joined()

        for row, (name, pushes, least_speed) in enumerate(ROWS):
            with self.subTest(name=name, pushes=pushes):
                self.make(server, name, row)
                script = "".join(f'$b.applyImpulse(VectorAdd($b.getWorldBoxCenter(), "{at}"), "{impulse}");'
                                 for at, impulse in pushes)
                # Pushed and measured in one line, before a tick can slow it against the ground.
                server.type(f"function pushBody{row}() {{ $t = getSimTime(); {script} return VectorLen($b.getVelocity()); }}")
                speed = float(server.ask(f"pushBody{row}()", f"speed{row}"))
                self.assertGreaterEqual(speed, least_speed)
                self.still_there(server, client, row)
                server.type("$b.delete();")
        self.assert_not_dropped(client)

    # The rows of the scaled and turned bodies in two tests, each a shard of its own: most of a row is
    # the server's hundred ticks.
    def test_vehicles_scaled_or_turned_past_a_world_leave_the_server_ticking_and_the_client_joined(self):
        self.scaled_or_turned(["RigidShape", "WheeledVehicle", "FlyingVehicle", "HoverVehicle"], [])

    def test_players_scaled_or_turned_and_springs_past_a_world_leave_the_server_ticking_and_the_client_joined(self):
        self.scaled_or_turned(["AIPlayer", "AIGuard", "Player"], DATABLOCK_ROWS)

    def scaled_or_turned(self, names, datablock_rows):
        server, client = self.joined()
        for row, (name, field, value) in enumerate(SET_ROWS):
            if name not in names:
                continue
            with self.subTest(name=name, field=field, value=value):
                if name == "Player":
                    server.type("$b = ClientGroup.getObject(0).player;")
                else:
                    self.make(server, name, row)
                server.type(f"$t = getSimTime(); $b.{field} = \"{value}\";")
                self.still_there(server, client, row)
                if name == "Player":
                    server.type('$b.scale = "1 1 1"; $b.rotation = "0 0 1 0";')
                else:
                    server.type("$b.delete();")
        for row, (block, field, value, kept, name) in enumerate(datablock_rows, len(SET_ROWS)):
            with self.subTest(block=block, field=field, value=value):
                server.type(f"{block}.{field} = {value};")
                self.make(server, name, row)
                server.type("$t = getSimTime();")
                self.still_there(server, client, row)
                server.type(f"$b.delete(); {block}.{field} = {kept};")
        self.assert_not_dropped(client)


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + programSupport.shard_arguments(PushedBodies, sys.argv[1:]))
