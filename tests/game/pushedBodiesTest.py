#!/usr/bin/env python3
"""Bodies pushed to any finite speed on a dedicated server of the valley: a crate and a car pushed
with impulses of 1e6 and 1e10 (a crate at fifty thousand and five hundred million units a second),
and a crate spun by two opposite pushes. The server goes on ticking and answering, and a joined
client stays joined.

Usage: pushedBodiesTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
import valuesJoin  # noqa: E402

# What is made beside the valley's own body of the class (`%o`), on the ground 30 units along y.
MAKE = {
    "RigidShape": "new RigidShape() { dataBlock = DemoCrateBody; };",
    "WheeledVehicle": "new WheeledVehicle() { dataBlock = DemoCar; };",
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


class PushedBodies(valuesJoin.ValuesJoin):
    def test_bodies_pushed_to_any_finite_speed_leave_the_server_ticking_and_the_client_joined(self):
        with open(os.path.join(twoProcessTest.GAME_DIR, "missions", "valley.mis")) as f:
            server, port = self.start_server("pushed", f.read())
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"])
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT)

        for row, (name, pushes, least_speed) in enumerate(ROWS):
            with self.subTest(name=name, pushes=pushes):
                server.type(f'$o = firstOf(MissionGroup, "{name}"); $b = {MAKE[name]}'
                            f' $b.setTransform(VectorAdd(missionGround(getWords(VectorAdd($o.getPosition(), "0 30 0"), 0, 1)), "0 0 2"));'
                            ' MissionGroup.add($b);')
                self.assertEqual(server.ask("isObject($b)", f"made{row}"), "1")
                script = "".join(f'$b.applyImpulse(VectorAdd($b.getWorldBoxCenter(), "{at}"), "{impulse}");'
                                 for at, impulse in pushes)
                # Pushed and measured in one line, before a tick can slow it against the ground.
                server.type(f"function pushBody{row}() {{ $t = getSimTime(); {script} return VectorLen($b.getVelocity()); }}")
                speed = float(server.ask(f"pushBody{row}()", f"speed{row}"))
                self.assertGreaterEqual(speed, least_speed)
                # The server ticks on while the body flies: its time passes a hundred ticks within
                # the (generous) wait; the fault held each tick for seconds to minutes.
                self.assertEqual(server.poll(f"(getSimTime() - $t > {FLIGHT_MS})", f"ticked{row}", "1"), "1")
                # The client is still there and hears the server.
                self.assertEqual(server.ask("ClientGroup.getCount()", f"clients{row}"), "1")
                server.type(f'chatNoticeToAll("still " @ "here {row}", 0);')
                client.wait_for(rf"^Chat: still here {row}$")
                server.type("$b.delete();")
        dropped = re.compile(r"timed out|stopped answering|Connection error|connection failed|Invalid packet")
        self.assertEqual([line for line in client.snapshot() if dropped.search(line)], [])


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
