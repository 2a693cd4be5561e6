#!/usr/bin/env python3
"""The valley's crates scaled a thousand times by a script on a dedicated server: one of them, and all
ten. While they move and a client joins, the server keeps real time: its simulated time over a span
of at least twenty seconds is at least nine tenths of the real time that passed, both as the server
itself counts them.

The engine's loop gives its ticks the real time that passed since its last pass (up to a second a
pass), so a server whose ticks cost less than they stand for keeps real time however loaded the
machine is; one whose ticks cost more falls behind by as much as they overrun.

Usage: largeCratesTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
import programSupport  # noqa: E402  (on the path twoProcessTest gives)
import valuesJoin  # noqa: E402

# The least real time measured over, in milliseconds.
SPAN_MS = 20000
# Scales each crate in MissionGroup until %n are scaled; a push sets each moving.
SCALE = ('function scaleCrates(%n) { %k = 0; for (%i = 0; %i < MissionGroup.getCount() && %k < %n; %i++) {'
         ' %o = MissionGroup.getObject(%i); if (%o.getClassName() !$= "RigidShape") continue;'
         ' %o.setScale("1000 1000 1000"); %o.applyImpulse(%o.getPosition(), "400 0 400"); %k++; } return %k; }')


class LargeCrates(valuesJoin.ValuesJoin):
    def keeps_real_time(self, count):
        with open(os.path.join(twoProcessTest.GAME_DIR, "missions", "valley.mis")) as f:
            server, port = self.start_server("largeCrates", f.read())
        server.type(SCALE)
        self.assertEqual(server.ask(f"scaleCrates({count})", "scaled"), str(count))
        # Both clocks read on one line, as the server runs it.
        server.type("$s0 = getSimTime(); $r0 = getRealTime();")
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"])
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT * 3)
        self.assertEqual(server.poll(f"(getRealTime() - $r0 >= {SPAN_MS})", "span", "1"), "1")
        sim, real = (int(v) for v in server.ask("(getSimTime() - $s0) SPC (getRealTime() - $r0)", "times").split())
        print(f"{count} crate(s) at 1000: {sim} ms simulated in {real} ms", file=sys.stderr)
        self.assertGreaterEqual(real, SPAN_MS)
        self.assertGreaterEqual(sim, 0.9 * real)
        self.assertEqual(server.ask("ClientGroup.getCount()", "clients"), "1")

    def test_one_crate_scaled_1000_keeps_the_server_at_real_time_while_a_client_joins(self):
        self.keeps_real_time(1)

    def test_ten_crates_scaled_1000_keep_the_server_at_real_time_while_a_client_joins(self):
        self.keeps_real_time(10)


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + programSupport.shard_arguments(LargeCrates, sys.argv[1:]))
