#!/usr/bin/env python3
"""A flight recorded with -record and played back with -playDemo: the played window shows the world
the recording saw (its picture two seconds after the lit world showed matches the live one),
the playback ends the program by itself, and a demo that cannot be read says why and ends the program
with a failure, as does one damaged or cut short after its start (once played up to there) and a
recording that cannot be made. A killed recording plays to its cut, and the scratch files of copies
that no longer run are removed at the next start. -shot with a plain name saves into screenshots/,
with a folder below the game's into that folder; a folder outside the game's is refused with the
reason, and the program ends with a failure, as is a picture or demo named like one of the game's
scripts, missions or preferences.

Usage: demoPlaybackTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                         [--shard K/N] [unittest arguments]
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
import programSupport  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300
# The live picture carries the server bar ("Connected to your own game") over its top 48 rows, which
# a played demo has no server to show: those rows are left out of the comparison. Below them the
# played frame shows the same world from the same place (mean channel difference in levels of 255,
# share of pixels off by more than 32, on pictures shrunk four times each way), with room for what
# each client makes up by itself: the blasts' debris, smoke and sparks, and the rain. A frame without
# the world (the start screen, or black) is off by far more.
TOP_ROWS = 48
MEAN_TOLERANCE = 12.0
FAR_SHARE = 0.15

# The recording: the flight with -record, its own picture two seconds after the lit world showed
# (as -shot takes it), and three seconds more recorded after it, so that the played demo outlasts the
# moment of its picture.
RECORDING = """$Game::argc = 4;
$Game::argv1 = "-fly";
$Game::argv2 = "-record";
$Game::argv3 = "flight";
exec("main.cs");
$Demo::shotFile = "screenshots/live.png";
function saveFirstShot()
{
   screenShot("screenshots/live.png", "PNG");
   $Demo::shotFile = "";
   schedule(3000, 0, quit);
}
"""


# A run whose frames nothing looks at (a demo played for what it prints, a picture checked for its
# place and size only) draws one at most every 100 ms, by a prefs.cs there for that run alone: a
# window drew one on every pass of its loop, a millisecond apart, through the seconds a demo plays.
PACED = "$pref::timeManagerProcessInterval = 100;\n"


def run(cwd, args, paced=False):
    prefs = os.path.join(cwd, "prefs.cs")
    if paced:
        with open(prefs, "w") as f:
            f.write(PACED)
    try:
        return subprocess.run([KAVREL] + args, cwd=cwd, capture_output=True, text=True, timeout=WAIT,
                              env=demoFlight.offscreen_environment())
    except subprocess.TimeoutExpired as timeout:
        # Where the program stood is what tells a hang from a slow machine.
        output = timeout.stdout or ""
        if isinstance(output, bytes):
            output = output.decode(errors="replace")
        raise AssertionError(f"kavrel {' '.join(args)} ran past {WAIT} s; its output ended:\n{output[-4000:]}")
    finally:
        if paced:
            os.remove(prefs)


def without_top(image):
    width, height, rows = demoFlight.shrink(image, 4)
    return width, height - TOP_ROWS // 4, rows[TOP_ROWS // 4:]


class DemoPlayback(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.holder = tempfile.TemporaryDirectory()
        cls.cwd = demoFlight.game_copy(cls.holder.name, GAME_DIR, CONTENT_DIR)
        cls.recording = None
        cls.demo = os.path.join(cls.cwd, "demos", "flight")

    @classmethod
    def tearDownClass(cls):
        cls.holder.cleanup()

    def recorded(self):
        """The flight's recording, made by the first test that plays it: a shard whose tests do not
        play it goes without."""
        cls = type(self)
        if cls.recording is None:
            with open(os.path.join(cls.cwd, "record.cs"), "w") as f:
                f.write(RECORDING)
            cls.recording = run(cls.cwd, ["record.cs"])
        self.assertEqual(cls.recording.returncode, 0, cls.recording.stdout + cls.recording.stderr)
        self.assertTrue(os.path.isfile(cls.demo), cls.recording.stdout)
        return cls.recording

    def test_the_played_demo_shows_the_recorded_world_and_ends_the_program(self):
        self.recorded()

        # A plain name goes where the pictures go, in screenshots/.
        shot = os.path.join(self.cwd, "screenshots", "played.png")
        played = run(self.cwd, ["-playDemo", "flight", "-shot", "played.png"])
        out = played.stdout
        self.assertEqual(played.returncode, 0, out + played.stderr)
        self.assertNotIn("Unable to open demo file", out)
        self.assertIn("Control object set.", out)
        self.assertIn("Screenshot saved to " + shot, out.splitlines())
        live = without_top(demoFlight.read_png(os.path.join(self.cwd, "screenshots", "live.png")))
        seen = without_top(demoFlight.read_png(shot))
        mean, far = demoFlight.difference(live, seen)
        self.assertLessEqual(mean, MEAN_TOLERANCE, "mean difference of the played picture")
        self.assertLessEqual(far, FAR_SHARE, "pixels of the played picture far off")

        # A name with a folder: that folder below the game's, made when it is not there.
        played = run(self.cwd, ["-playDemo", "flight", "-shot", "mine/shots/named.png"], paced=True)
        self.assertEqual(played.returncode, 0, played.stdout[-2000:] + played.stderr)
        named = os.path.join(self.cwd, "mine", "shots", "named.png")
        self.assertIn("Screenshot saved to " + named, played.stdout.splitlines())
        self.assertEqual(demoFlight.read_png(named)[:2], (800, 600))

        # A folder outside the game's, there and writable, is refused as the README says, and the
        # player is told why; the run is a failure.
        with tempfile.TemporaryDirectory() as outside:
            target = os.path.join(outside, "outside.png")
            played = run(self.cwd, ["-playDemo", "flight", "-shot", target], paced=True)
            self.assertEqual(played.returncode, 1, played.stdout[-2000:] + played.stderr)
            self.assertIn("The screenshot could not be saved to %s: pictures are saved only below the game folder."
                          % target, played.stdout.splitlines())
            self.assertEqual(os.listdir(outside), [])

        # Without -shot the demo plays to its end, which ends the program.
        played = run(self.cwd, ["-playDemo", "flight"], paced=True)
        self.assertEqual(played.returncode, 0, played.stdout + played.stderr)
        self.assertIn("Demo playback complete.", played.stdout.splitlines())
        # The start block's datablocks come at once, without a count of none.
        self.assertNotIn("Datablock 1 of 0", played.stdout)

    def test_a_demo_that_cannot_be_read_is_named_once_and_ends_the_program_with_a_failure(self):
        self.recorded()
        with open(self.demo, "rb") as f:
            recorded = f.read()
        start = int.from_bytes(recorded[4:8], "little")
        cases = {
            "missing": None,
            "tiny": b"\x0c\x00\x00",
            "cutStart": recorded[:8 + start // 2],
            "startOnly": recorded[:8 + start],
        }
        for name, data in cases.items():
            with self.subTest(name):
                if data is not None:
                    with open(os.path.join(self.cwd, "demos", name), "wb") as f:
                        f.write(data)
                result = run(self.cwd, ["-playDemo", name])
                lines = result.stdout.splitlines()
                tail = "\n".join(lines[-12:])
                self.assertNotEqual(result.returncode, 0, tail + result.stderr)
                self.assertTrue(f"Unable to open demo file demos/{name}." in lines, tail)
                self.assertFalse(any("cannot be played" in line for line in lines), tail)
                self.assertFalse("Running; evaluate quit(); to end." in lines, tail)


    def test_a_demo_damaged_or_cut_after_its_start_plays_to_there_and_ends_the_program_with_a_failure(self):
        self.recorded()
        with open(self.demo, "rb") as f:
            recorded = f.read()
        start = 8 + int.from_bytes(recorded[4:8], "little")
        blocks = []
        at = start
        while at + 2 <= len(recorded):
            header = int.from_bytes(recorded[at:at + 2], "little")
            blocks.append((at, header >> 12, header & 0xFFF))
            at += 2 + (header & 0xFFF)
        self.assertEqual(at, len(recorded), "the recording ends after a whole block")
        # The largest received packet (the datablocks' and ghosts' updates) cut to half its size, the
        # blocks after it kept: its reader runs off its end.
        at, kind, size = max((block for block in blocks if block[1] == 0), key=lambda block: block[2])
        half = size // 2
        damaged = (recorded[:at] + (half | kind << 12).to_bytes(2, "little") + recorded[at + 2:at + 2 + half] +
                   recorded[at + 2 + size:])
        middle = blocks[len(blocks) // 2][0]
        cases = {
            "damagedPacket": (damaged, r"it is damaged after its start block \(.+\)"),
            "cutInBlock": (recorded[:middle + 5], r"it is cut short inside a block"),
            "cutInHeader": (recorded[:middle + 1], r"it is cut short inside a block header"),
            # What a recording written in place leaves when its writer dies: its length, zeros at its end.
            "zeroTail": (recorded[:middle] + bytes(len(recorded) - middle), r"it is cut short where zeros begin"),
        }
        for name, (data, reason) in cases.items():
            with self.subTest(name):
                with open(os.path.join(self.cwd, "demos", name), "wb") as f:
                    f.write(data)
                result = run(self.cwd, ["-playDemo", name], paced=True)
                lines = result.stdout.splitlines()
                tail = "\n".join(lines[-12:])
                self.assertEqual(result.returncode, 1, tail + result.stderr)
                sentence = rf"^The demo demos/{name} could not be played to its end: {reason}\.$"
                self.assertEqual(len([line for line in lines if re.match(sentence, line)]), 1, tail)
                self.assertNotIn("Demo playback complete.", lines)
                if name != "damagedPacket":
                    # Played up to the cut: the world's objects had arrived well before the middle.
                    self.assertTrue([line for line in lines if re.match(r"^Receiving \d+ objects from", line)], tail)

    def test_a_recording_to_a_refused_place_says_so_and_ends_the_program_with_a_failure(self):
        result = run(self.cwd, ["-fly", "-record", "../outside"])
        lines = result.stdout.splitlines()
        self.assertEqual(result.returncode, 1, "\n".join(lines[-12:]) + result.stderr)
        self.assertIn("The demo cannot be recorded to ../outside.", lines)
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.cwd), "outside")))

    def test_a_picture_or_demo_named_like_the_games_scripts_is_refused_and_the_game_starts_again(self):
        scripts = ("main.cs", "ui/startScreen.cs", "missions/valley.mis", "prefs.cs")

        def contents():
            found = {}
            for name in scripts:
                path = os.path.join(self.cwd, name)
                found[name] = None
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        found[name] = f.read()
            return found

        before = contents()
        self.assertIsNotNone(before["main.cs"])
        sentence = (" the game never writes over its scripts, missions or preferences (names ending in .cs, .gui, "
                    ".mis, .bas, .dso or .edso).")
        for args in (["-fly", "-shot", "./main.cs"], ["-fly", "-shot", "ui/startScreen.cs"],
                     ["-fly", "-shot", "a/../main.cs"], ["-playDemo", "flight", "-shot", "missions/valley.mis"],
                     ["-fly", "-record", "./main.cs"], ["-fly", "-record", "./prefs.cs"],
                     ["-connect", "IP:127.0.0.1:9", "-record", "main.cs/."]):
            with self.subTest(" ".join(args)):
                result = run(self.cwd, args)
                lines = result.stdout.splitlines()
                tail = "\n".join(lines[-12:])
                self.assertEqual(result.returncode, 1, tail + result.stderr)
                self.assertIn(f"{args[-2]} {args[-1]}:{sentence}", lines)
                # Refused before anything started.
                self.assertNotIn("Video Init", result.stdout)
                self.assertEqual(contents(), before)

        # A script's own picture or recording over a script is refused by the writers themselves.
        with open(os.path.join(self.cwd, "writers.cs"), "w") as f:
            f.write('screenShot("./main.cs", "PNG");\n'
                    '%conn = new GameConnection();\n'
                    '%conn.startRecording("a/../main.cs");\n'
                    'echo("recording " @ %conn.isDemoRecording());\n'
                    'quit();\n')
        result = run(self.cwd, ["writers.cs"])
        lines = result.stdout.splitlines()
        self.assertIn("screenShot: refusing to write a picture over the script file ./main.cs.", lines,
                      result.stdout[-2000:])
        self.assertIn("recording 0", lines, result.stdout[-2000:])
        self.assertIn("NetConnection::startDemoRecord - refusing to write a demo over the script file a/../main.cs.",
                      lines)
        self.assertEqual(contents(), before)

        # And the game starts as before: with no arguments it reports its build and quits.
        result = run(self.cwd, [])
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr)
        self.assertIn("Kavrel demo shutting down.", result.stdout.splitlines())

    def test_a_killed_recording_plays_to_its_cut_and_dead_copies_scratch_files_go_at_the_next_start(self):
        demos = os.path.join(self.cwd, "demos")
        killed = os.path.join(demos, "killed")
        prefs = os.path.join(self.cwd, "prefs.cs")
        with open(prefs, "w") as f:
            f.write(PACED)
        proc = subprocess.Popen([KAVREL, "-fly", "-record", "killed"], cwd=self.cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=demoFlight.offscreen_environment())
        try:
            # Past its start block and some seconds of play (the writes go out 8 KB at a time).
            deadline = time.time() + WAIT
            while time.time() < deadline and proc.poll() is None:
                if os.path.isfile(killed) and os.path.getsize(killed) > 40000:
                    break
                time.sleep(0.2)
        finally:
            proc.kill()
            proc.wait()
            os.remove(prefs)
        self.assertGreater(os.path.getsize(killed), 40000)
        self.assertEqual([name for name in os.listdir(demos) if name.endswith(".tmp")], [])
        played = run(self.cwd, ["-playDemo", "killed"], paced=True)
        lines = played.stdout.splitlines()
        tail = "\n".join(lines[-12:])
        self.assertTrue([line for line in lines if re.match(r"^Receiving \d+ objects from", line)], tail)
        # It ends by itself where the kill cut it: inside a block, or after one by chance.
        if "Demo playback complete." not in lines:
            self.assertEqual(played.returncode, 1, tail)
            self.assertTrue([line for line in lines if re.match(
                r"^The demo demos/killed could not be played to its end: it is cut short inside a block", line)],
                tail)

        # Scratch files beside what the program saves (demos, preferences, missions), as a killed copy
        # leaves them: those of a process that no longer runs go at the next start, those of a running
        # one and other files stay.
        dead = 999999999  # beyond any process number the system gives
        stale = ["demos/old.%d.0123456789abcdef.tmp" % dead, "prefs.cs.%d.00000000000000ab.tmp" % dead,
                 "missions/copse.ter.%d.fedcba9876543210.tmp" % dead]
        kept = ["demos/live.%d.0123456789abcdef.tmp" % os.getpid(), "demos/notes.tmp",
                "demos/old.%d.0123456789abcde.tmp" % dead]
        for name in stale + kept:
            with open(os.path.join(self.cwd, name), "wb") as f:
                f.write(b"\0" * 64)
        result = run(self.cwd, [])
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr)
        for name in stale:
            self.assertFalse(os.path.exists(os.path.join(self.cwd, name)), name)
        for name in kept:
            self.assertTrue(os.path.exists(os.path.join(self.cwd, name)), name)
            os.remove(os.path.join(self.cwd, name))


# Seconds each test takes on two busy processors, with the recording's 11 where the test plays it (a
# shard records once for all its tests that play it): --shard deals the tests out by these.
COSTS = {
    "test_the_played_demo_shows_the_recorded_world_and_ends_the_program": 50,
    "test_a_demo_damaged_or_cut_after_its_start_plays_to_there_and_ends_the_program_with_a_failure": 25,
    "test_a_killed_recording_plays_to_its_cut_and_dead_copies_scratch_files_go_at_the_next_start": 18,
    "test_a_demo_that_cannot_be_read_is_named_once_and_ends_the_program_with_a_failure": 12,
    "test_a_picture_or_demo_named_like_the_games_scripts_is_refused_and_the_game_starts_again": 1,
    "test_a_recording_to_a_refused_place_says_so_and_ends_the_program_with_a_failure": 0.5,
}


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    rest = programSupport.shard_arguments(DemoPlayback, sys.argv[4:], COSTS)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
