#!/usr/bin/env python3
"""The valley's crates scaled a thousand times by a script on a dedicated server: one of them, and all
ten. While they move and a client joins, the server's own CPU time per simulated second stays under
nine tenths of a second over a simulated span of at least twenty seconds: its ticks cost less than
the time they stand for, so it keeps real time on a machine with a core to give it. The CPU time is
the process's own (what the kernel counts for it), so a starved machine slows the test, not the
measure.

Usage: largeCratesTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
import programSupport  # noqa: E402  (on the path twoProcessTest gives)
import valuesJoin  # noqa: E402

# The least simulated time measured over, in milliseconds.
SPAN_MS = 20000
# The most CPU seconds the server may use per simulated second.
CPU_PER_SIM_SECOND = 0.9
# How long the span may take in real time on a starved machine, in seconds.
SPAN_WAIT = 600
# Scales each crate in MissionGroup until %n are scaled; a push sets each moving.
SCALE = ('function scaleCrates(%n) { %k = 0; for (%i = 0; %i < MissionGroup.getCount() && %k < %n; %i++) {'
         ' %o = MissionGroup.getObject(%i); if (%o.getClassName() !$= "RigidShape") continue;'
         ' %o.setScale("1000 1000 1000"); %o.applyImpulse(%o.getPosition(), "400 0 400"); %k++; } return %k; }')


class LargeCrates(valuesJoin.ValuesJoin):
    def costs_less_than_it_simulates(self, count):
        with open(os.path.join(twoProcessTest.GAME_DIR, "missions", "valley.mis")) as f:
            server, port = self.start_server("largeCrates", f.read())
        server.type(SCALE)
        self.assertEqual(server.ask(f"scaleCrates({count})", "scaled"), str(count))
        pid = server.proc.pid
        cpu0 = twoProcessTest.process_cpu_seconds(pid)
        server.type("$s0 = getSimTime();")
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"])
        client.wait_for(r"^Control object set\.$", timeout=twoProcessTest.WAIT * 3)
        deadline = time.time() + SPAN_WAIT
        sim = int(server.ask("getSimTime() - $s0", "sim"))
        while sim < SPAN_MS and time.time() < deadline:
            time.sleep(0.5)
            sim = int(server.ask("getSimTime() - $s0", "sim"))
        cpu = twoProcessTest.process_cpu_seconds(pid) - cpu0
        print(f"{count} crate(s) at 1000: {cpu:.2f} s of the server's CPU in {sim} ms simulated", file=sys.stderr)
        self.assertGreaterEqual(sim, SPAN_MS)
        self.assertLess(cpu / (sim / 1000.0), CPU_PER_SIM_SECOND)
        self.assertEqual(server.ask("ClientGroup.getCount()", "clients"), "1")

    def test_one_crate_scaled_1000_costs_the_server_less_than_the_time_it_simulates_while_a_client_joins(self):
        self.costs_less_than_it_simulates(1)

    def test_ten_crates_scaled_1000_cost_the_server_less_than_the_time_they_simulate_while_a_client_joins(self):
        self.costs_less_than_it_simulates(10)


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + programSupport.shard_arguments(LargeCrates, sys.argv[1:]))
