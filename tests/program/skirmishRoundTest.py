#!/usr/bin/env python3
"""A skirmish round between real processes over loopback: a dedicated server on the valley with its
four bots and two client programs (offscreen windows). Each client sees the other player (its ghost
and the name over its head) and the bots. The bots are held still and the server's console makes
the first player's blaster hits, so that the round goes the same way every run: each client's score
line and score board follow the kills, at the limit of 2 the round ends, and a new one starts. No
process prints a console error.

Usage: skirmishRoundTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
from programSupport import PATIENT_NETWORK  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 120  # seconds; every wait is bounded, generously for the sanitizer build on a loaded machine
SCORE_LIMIT = 2

# Runs before the demo's own start-up: every console error line of the process goes to errors.log.
PROLOGUE = """new ConsoleLogger(ErrorLog, "errors.log");
ErrorLog.level = "error";
%s
$Game::argc = %d;
%s
exec("main.cs");
"""
# A window draws a frame on every pass of the program's loop, a millisecond apart: a frame at most
# every 30 ms is plenty for what the clients are asked, at a fraction of the CPU.
CLIENT_PACE = "$pref::timeManagerProcessInterval = 30;"
# Script faults print as plain lines: no error level to catch them by.
# A profile that names no bitmap, by an empty name or none.
PROFILES_WITHOUT_BITMAP = ("Failed to load profile bitmap ()", "Failed to load profile bitmap ((null))")
SCRIPT_FAULTS = r"[Uu]nknown command|[Uu]nable to find (object|function)|[Ss]yntax error|parse error"
# The bots' path graph, compiled on the server, logs every path it finds at error level.
PATH_TRACE = re.compile(r"^(Path found\.\.\.|\(-?\d+\.\d{6} -?\d+\.\d{6} -?\d+\.\d{6}\)|\.\.\.done\.)$")


class Program:
    """A kavrel process in a copy of the demo of its own, typed to through its console; its lines
    arrive on a queue, so that every wait is bounded."""

    def __init__(self, root, name, args, before=""):
        self.name = name
        self.cwd = demoFlight.game_copy(os.path.join(root, name), GAME_DIR, CONTENT_DIR)
        if "-dedicated" not in args:
            before = CLIENT_PACE + " " + before
        args = args + ["-console"]
        argv = "\n".join('$Game::argv%d = "%s";' % (i + 1, a) for i, a in enumerate(args))
        with open(os.path.join(self.cwd, "start.cs"), "w") as f:
            f.write(PROLOGUE % (before, len(args) + 1, argv))
        env = dict(demoFlight.offscreen_environment(), ALSOFT_DRIVERS="null")
        self.proc = subprocess.Popen([KAVREL, "start.cs"], cwd=self.cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()
        self.type(PATIENT_NETWORK)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, pattern, timeout=WAIT):
        """The match of the regular expression in the first line from now on that has one (the
        console's echo of a typed line aside); fails the test when none comes in time."""
        regex = re.compile(pattern)
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            if line is None:
                break
            self.seen.append(line)
            found = regex.search(line)
            if found and not line.startswith("% "):
                return found
        raise AssertionError("%s: no line matching %r; output:\n%s" % (self.name, pattern, self.output()[-6000:]))

    def ask(self, script, tag):
        """Runs `script`, which echoes a line starting with `tag`; the rest of that line."""
        self.type(script)
        return self.wait_for("^" + re.escape(tag) + "(.*)$").group(1)

    def type(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def output(self):
        return "\n".join(self.seen)

    def stop(self):
        """Quits the program; its console error lines."""
        if self.proc.poll() is None:
            try:
                self.type("quit();")
                self.proc.wait(timeout=WAIT)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        # What was printed up to the end.
        while True:
            try:
                line = self.lines.get(timeout=5)
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
        self.proc.stdout.close()
        self.proc.stdin.close()
        path = os.path.join(self.cwd, "errors.log")
        if not os.path.exists(path):
            return ["(no errors.log: the console logger did not start)"]
        # Every profile that names no bitmap is reported by design, and so is each path the bots' graph
        # finds; those lines are no fault of the game.
        with open(path, errors="replace") as f:
            return [line.rstrip("\r\n") for line in f
                    if line.strip() and not any(p in line for p in PROFILES_WITHOUT_BITMAP)
                    and not PATH_TRACE.match(line.rstrip("\r\n"))]


# A client's ghosts of fighters (players and bots) other than its own control object, as "id|name" items after ";;" each
# (the console shows a tab as "^").
OTHERS = ('$o = ""; $me = ServerConnection.getControlObject(); for ($i = 0; $i < ServerConnection.getCount(); $i++) {'
          ' $g = ServerConnection.getObject($i); if (($g.getClassName() $= "Player" || $g.getClassName() $= "AIPlayer") && $g != $me)'
          ' $o = $o @ ";;" @ $g.getId() @ "|" @ $g.getShapeName(); } echo("others" @ $o);')


class SkirmishRound(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            if program.proc.poll() is None:
                program.proc.kill()
                program.proc.wait()
        self.root.cleanup()

    def start(self, name, args, before=""):
        program = Program(self.root.name, name, args, before)
        self.programs.append(program)
        return program

    def others(self, client, wanted):
        """The names over the heads of the players `client` sees besides its own, once it sees one
        named `wanted` (polled while the ghosts arrive)."""
        names = []
        for _ in range(120):
            names = [f.split("|", 1)[1] for f in client.ask(OTHERS, "others").split(";;") if "|" in f]
            if wanted in names:
                return names
            time.sleep(0.5)
        self.fail("%s never saw %r (saw %r):\n%s" % (client.name, wanted, names, client.output()[-4000:]))

    def hud(self, client, wanted):
        """The client's score line once it reads `wanted`, a regular expression when it is compiled
        (the server sends the line every half second)."""
        line = None
        for _ in range(120):
            line = client.ask('echo("hud " @ PlayScoreLine.getValue() @ " / " @ PlayLeaderLine.getValue());', "hud ")
            if line == wanted or (isinstance(wanted, re.Pattern) and wanted.fullmatch(line)):
                return line
            time.sleep(0.5)
        self.fail("%s's score line never read %r (last %r):\n%s" % (client.name, wanted, line,
                                                                     client.output()[-4000:]))

    def test_two_clients_play_a_round_to_its_end_against_four_bots(self):
        # The limit as the server's operator sets it before the mission loads.
        server = self.start("server", ["-dedicated", "-mission", "valley", "-port", "0"],
                            "$Skirmish::scoreLimit = %d;" % SCORE_LIMIT)
        port = server.wait_for(r"UDP initialized on port (\d+)").group(1)
        server.wait_for(r"^Skirmish round 1: first to %d kills\.$" % SCORE_LIMIT)
        server.wait_for(r"^Dedicated server ready\.$")
        # The bots stand still and the dead stay dead, so that the kills below alone decide the
        # round; the pause between rounds lasts until the test has read the end of the round on both
        # clients (a loaded machine may take a while).
        self.assertEqual(server.ask('for ($i = 0; $i < 4; $i++) stopBot("PathBot" @ $i); '
                                    "$Skirmish::respawnMs = 600000; $Skirmish::roundPauseMs = 600000; "
                                    'echo("bots " @ SkirmishGroup.getCount());', "bots "), "4")

        clients = []
        for name in ("first", "second"):
            client = self.start(name, ["-connect", "IP:127.0.0.1:" + port])
            client.wait_for(r"^Control object set\.$", timeout=WAIT)
            clients.append(client)
        first, second = clients
        # Each sees the other player by the name over its head (the server names players by their
        # order of joining), and the bots by theirs.
        seen = self.others(first, "Player 2")
        self.assertTrue({"Rook", "Vesper", "Moss", "Tally"} <= set(seen), seen)
        self.others(second, "Player 1")

        # The first player's kills, as its blaster's hits report them.
        kill = ('$p = ClientGroup.getObject(0).player; PathBot%d.damage($p, PathBot%d.getPosition(), 1000, "Blaster");')
        server.type(kill % (0, 0))
        for client in clients:
            client.wait_for(r"^Chat: Player 1 killed Rook\.$")
        self.hud(first, "Kills 1 of %d / Leader Player 1 1" % SCORE_LIMIT)
        self.hud(second, "Kills 0 of %d / Leader Player 1 1" % SCORE_LIMIT)
        # The score board the second player's Tab shows: every participant, the first player on top.
        second.type("ScoreBoard.setVisible(true); requestScoreBoard();")
        rows = []
        for _ in range(60):
            rows = second.ask('$r = ""; for ($i = 0; $i < ScoreBoardList.rowCount(); $i++) '
                              '$r = $r @ ";;" @ strreplace(ScoreBoardList.getRowText($i), "\\t", "|"); echo("rows" @ $r);',
                              "rows").split(";;")[1:]
            if len(rows) == 6:
                break
            time.sleep(0.5)
        self.assertEqual(len(rows), 6, rows)
        self.assertEqual(rows[0].split("|")[:3], ["Player 1", "1", "0"], rows)
        names = {row.split("|")[0] for row in rows}
        self.assertEqual(names, {"Player 1", "Player 2", "Rook", "Vesper", "Moss", "Tally"})
        self.assertRegex(next(r for r in rows if r.startswith("Player 2|")), r"^Player 2\|0\|0\|\d+$")
        self.assertEqual(next(r for r in rows if r.startswith("Rook|")), "Rook|0|1|bot")

        # The second kill ends the round; after the pause a new one starts with the scores at nought.
        server.type(kill % (1, 1))
        for client in clients:
            client.wait_for(r"^Chat: Player 1 wins round 1 with %d kills\." % SCORE_LIMIT)
            self.hud(client, "Kills %d of %d / Player 1 wins the round" % ((2, 0)[client is second], SCORE_LIMIT))
        self.assertEqual(server.ask('echo("pause " @ getScheduleDuration($Skirmish::roundTimer));', "pause "),
                         "600000")
        server.type("cancel($Skirmish::roundTimer); newSkirmishRound();")
        for client in clients:
            client.wait_for(r"^Chat: Round 2 begins: first to %d kills\.$" % SCORE_LIMIT)
        # The bots fight again from here: one may have scored by the time the line is read.
        self.hud(first, re.compile(r"Kills 0 of %d / Leader \S+ [01]" % SCORE_LIMIT))
        self.assertEqual(server.ask('echo("round " @ $Skirmish::round SPC $Skirmish::roundOver);', "round "), "2 0")

        errors = {program.name: program.stop() for program in reversed(self.programs)}
        for program in self.programs:
            self.assertEqual(errors[program.name], [], "%s:\n%s" % (program.name, program.output()[-6000:]))
            self.assertNotRegex(program.output(), SCRIPT_FAULTS)

if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1])
