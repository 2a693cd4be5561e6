#!/usr/bin/env python3
"""-shot as a player meets it: the picture is of the world lit and drawn, however late the mission's
lighting comes, and a join that fails (a wrong password, a server that never answers, or one that goes
away during the join) ends the program with the reason and a failure instead of leaving it running
until killed.

Usage: shotTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                         [--shard K/N] [unittest arguments]
"""
import collections
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
import programSupport  # noqa: E402
from programSupport import ConsoleProgram, free_port  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300  # seconds; every wait is bounded, generously for a loaded machine

# A newly saved mission (the valley under another name: no light maps kept for it yet) flown with
# -shot, its lighting begun four seconds late, as on a machine busy with other work: before, the
# picture came two seconds after the player took control, of a world not yet lit. Only the picture is
# looked at, which screenShot draws itself: the frames before it are drawn at most every 100 ms.
LATE_LIGHTING = """$Game::argc = 6;
$Game::argv1 = "-fly";
$Game::argv2 = "-mission";
$Game::argv3 = "fresh";
$Game::argv4 = "-shot";
$Game::argv5 = "late.png";
exec("main.cs");
$pref::timeManagerProcessInterval = 100;
function lightMission()
{
   $Client::missionLit = false;
   echo("Lighting the mission...");
   schedule(4000, 0, lightScene, "missionLightingDone");
}
"""

# What a joining window's prefs.cs says when nothing the test checks is drawn: a frame at most every
# 100 ms instead of one every pass of its loop, a millisecond apart, through joins that wait on the clock.
PACED = "$pref::timeManagerProcessInterval = 100;\n"

REFUSED = "The server refused the password: join again with the server's password."


class Shot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.holder = tempfile.TemporaryDirectory()
        cls.cwd = demoFlight.game_copy(cls.holder.name, GAME_DIR, CONTENT_DIR)

    @classmethod
    def tearDownClass(cls):
        cls.holder.cleanup()

    def start(self, args, cwd=None):
        program = ConsoleProgram([KAVREL] + args, cwd or self.cwd, demoFlight.offscreen_environment(), WAIT)
        self.addCleanup(program.quit)
        return program

    def ended(self, program):
        """The program's status once it has ended by itself."""
        try:
            return program.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"still running after {WAIT} s; its output:\n{program.output()[-3000:]}")

    @staticmethod
    def pace(cwd):
        with open(os.path.join(cwd, "prefs.cs"), "w") as f:
            f.write(PACED)

    def test_the_picture_is_of_the_world_lit_and_drawn(self):
        with open(os.path.join(self.cwd, "missions", "valley.mis")) as f:
            mission = f.read()
        with open(os.path.join(self.cwd, "missions", "fresh.mis"), "w") as f:
            f.write(mission)
        with open(os.path.join(self.cwd, "late.cs"), "w") as f:
            f.write(LATE_LIGHTING)
        program = self.start(["late.cs"])
        self.assertEqual(self.ended(program), 0, program.output()[-3000:])
        lines = program.output().splitlines()
        shot = os.path.join(self.cwd, "screenshots", "late.png")
        self.assertIn("Screenshot saved to " + shot, lines)
        self.assertIn("Mission lighting done.", lines)
        self.assertLess(lines.index("Mission lighting done."), lines.index("Screenshot saved to " + shot))
        # Drawn: below the server bar the picture is the world, of many colours, not a cleared frame.
        width, height, rows = demoFlight.shrink(demoFlight.read_png(shot), 4)
        pixels = [pixel for row in rows[12:] for pixel in zip(*[iter(row)] * 3)]
        most = collections.Counter(pixels).most_common(1)[0][1]
        self.assertLess(most / len(pixels), 0.5)

    def test_a_failed_join_ends_the_program_with_the_reason_and_a_failure(self):
        # A server that never answers (a port nobody serves), from a copy of the game of its own: its
        # handshake gives up by itself after its retries, while the other joins below are tried.
        quiet = demoFlight.game_copy(os.path.join(self.holder.name, "quiet"), GAME_DIR, CONTENT_DIR)
        self.pace(quiet)
        nobody = free_port(socket.SOCK_DGRAM)
        silent = self.start(["-connect", f"IP:127.0.0.1:{nobody}", "-shot", "silent.png"], quiet)
        server = self.start(["-dedicated", "-port", "0", "-password", "secret", "-mission", "valley"])
        port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
        server.wait_for(r"^Dedicated server ready\.$")

        # A wrong password.
        client = self.start(["-connect", f"IP:127.0.0.1:{port}", "-password", "wrong", "-shot", "refused.png"])
        self.assertEqual(self.ended(client), 1, client.output()[-3000:])
        self.assertIn(REFUSED, client.output().splitlines())

        # A server that goes away while the client joins: the client, a copy of the game without the
        # mission's terrain, is still receiving it when the server ends.
        bare = demoFlight.game_copy(os.path.join(self.holder.name, "bare"), GAME_DIR, CONTENT_DIR)
        os.remove(os.path.join(bare, "content", "terrains", "demo.ter"))
        self.pace(bare)
        client = self.start(["-connect", f"IP:127.0.0.1:{port}", "-password", "secret", "-shot", "gone.png"], bare)
        client.wait_for(r"^Sending request for file content/terrains/demo\.ter$")
        server.proc.kill()
        self.assertEqual(self.ended(client), 1, client.output()[-3000:])
        self.assertTrue([line for line in client.output().splitlines()
                         if re.match(r"^The (server stopped answering|server ended the connection: .+|"
                                     r"connection failed: .+)\.$", line)],
                        client.output()[-3000:])
        self.assertNotIn("Control object set.", client.output().splitlines())

        self.assertEqual(self.ended(silent), 1, silent.output()[-3000:])
        self.assertIn("The server did not answer.", silent.output().splitlines())

        self.assertFalse(os.path.exists(os.path.join(self.cwd, "screenshots", "refused.png")))
        self.assertFalse(os.path.exists(os.path.join(quiet, "screenshots", "silent.png")))
        self.assertFalse(os.path.exists(os.path.join(bare, "screenshots", "gone.png")))


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    rest = programSupport.shard_arguments(Shot, sys.argv[4:])
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
