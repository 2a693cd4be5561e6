#!/usr/bin/env python3
"""The kavrel program end to end: entry script choice, start-up failure, console lines typed on
standard input, and a remote console session over loopback.

Usage: programTest.py <path to kavrel> <path to the demo's game folder>
"""
import fcntl
import itertools
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from programSupport import copy_game

KAVREL = None
GAME_DIR = None
# Seconds: every wait is bounded, generously for the sanitizer build on a loaded machine, where a
# start-up alone takes tens of seconds. Waits end as soon as what they wait for comes.
WAIT = 120
# The repository's own demo folder, beside its .gitignore.
SOURCE_GAME_DIR = None


def run(args, cwd, stdin_text=None, timeout=WAIT):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
    env.pop("DISPLAY", None)
    return subprocess.run([KAVREL] + args, cwd=cwd, input=stdin_text, capture_output=True,
                          text=True, timeout=timeout, env=env)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect_when_listening(port):
    """A connection to the program's port once it listens; None when it does not within the wait."""
    deadline = time.time() + WAIT
    while time.time() < deadline:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            time.sleep(0.1)
    return None


class EntryScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.cwd = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.cwd, name), "w") as f:
            f.write(text)

    def test_first_argument_names_the_entry_script(self):
        self.write("main.cs", 'echo("from main"); quit();\n')
        self.write("other.cs", 'echo("from other " @ $Game::argc @ " " @ $Game::argv1); quit();\n')
        result = run(["other.cs"], self.cwd)
        self.assertEqual(result.returncode, 0)
        self.assertIn("from other 2 other.cs", result.stdout)
        self.assertNotIn("from main", result.stdout)

    def test_help_options_are_the_scripts_arguments(self):
        self.write("args.cs", 'echo("args " @ $Game::argc @ " " @ $Game::argv3); quit();\n')
        for option in ("-h", "--help"):
            with self.subTest(option):
                result = run(["args.cs", "x", option], self.cwd)
                self.assertEqual(result.returncode, 0)
                self.assertIn("args 4 " + option, result.stdout.splitlines())
                self.assertNotIn("usage: kavrel", result.stdout)

    def test_journals_stay_inside_the_game_folder_and_off_its_scripts(self):
        with tempfile.TemporaryDirectory() as outside:
            entry = 'saveJournal("main.cs"); saveJournal("%s/abs.jrn"); playJournal("../none.jrn"); quit();\n' % outside
            self.write("main.cs", entry)
            result = run([], self.cwd)
            self.assertEqual(result.returncode, 0)
            self.assertFalse(os.path.exists(os.path.join(outside, "abs.jrn")))
            self.assertNotIn("abs.jrn", result.stdout)
        with open(os.path.join(self.cwd, "main.cs")) as f:
            self.assertEqual(f.read(), entry)
        self.assertIn("saveJournal: refusing to write a journal over the script file main.cs.", result.stdout)
        self.assertNotIn("none.jrn", result.stdout)

    def test_without_a_readable_first_argument_main_cs_runs(self):
        self.write("main.cs", 'echo("from main " @ $Game::argv1); quit();\n')
        for args in ([], ["-notafile"]):
            result = run(args, self.cwd)
            self.assertEqual(result.returncode, 0)
            self.assertIn("from main", result.stdout)

    def test_missing_entry_script_fails_start_up(self):
        for args in ([], ["nothere.cs"]):
            with self.subTest(args=args):
                result = run(args, self.cwd)
                self.assertEqual(result.returncode, 0)
                output = result.stdout + result.stderr
                self.assertIn('Failed to open "main.cs".', output)
                self.assertIn("Failed to initialize game, shutting down.", result.stderr)

    def test_console_lines_on_standard_input_are_evaluated(self):
        self.write("main.cs", 'enableWinConsole(true); echo("ready");\n')
        result = run([], self.cwd, stdin_text='echo("sum " @ 40 + 2);\nquit();\n')
        self.assertEqual(result.returncode, 0)
        self.assertIn("sum 42", result.stdout)

    def test_exec_compiles_where_it_can_and_runs_the_source_elsewhere(self):
        os.mkdir(os.path.join(self.cwd, "mod"))
        os.mkdir(os.path.join(self.cwd, "ro"))
        script = 'function twice(%x) { return %x * 2; }\n'
        bas = 'sub half(%x)\n   return %x / 2\nend\n'
        self.write("root.cs", script)
        self.write("mod/lib.cs", script.replace("twice", "thrice").replace("* 2", "* 3"))
        self.write("mod/keyword.bas", bas)
        self.write("ro/locked.cs", 'function locked() { return "locked ok"; }\n')
        os.chmod(os.path.join(self.cwd, "ro"), 0o555)
        self.write("main.cs", 'echo(exec("root.cs") SPC twice(4));\n'
                              'echo(exec("mod/lib.cs") SPC thrice(4));\n'
                              'echo(exec("mod/keyword.bas") SPC half(9));\n'
                              'echo(exec("ro/locked.cs") SPC locked());\n'
                              'quit();\n')
        try:
            result = run([], self.cwd)
        finally:
            os.chmod(os.path.join(self.cwd, "ro"), 0o755)
        lines = result.stdout.splitlines()
        for expected in ("1 8", "1 12", "1 4.5", "1 locked ok"):
            self.assertIn(expected, lines, result.stdout)
        self.assertTrue(os.path.exists(os.path.join(self.cwd, "mod", "lib.cs.dso")))
        self.assertTrue(os.path.exists(os.path.join(self.cwd, "mod", "keyword.bas.dso")))
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "root.cs.dso")))

    def test_a_damaged_compiled_script_newer_than_its_source_is_compiled_again(self):
        os.mkdir(os.path.join(self.cwd, "mod"))
        self.write("mod/lib.cs", 'function thrice(%x) { return %x * 3; }\n')
        self.write("main.cs", 'echo("ran " @ exec("mod/lib.cs") SPC thrice(4));\nquit();\n')
        compiled = os.path.join(self.cwd, "mod", "lib.cs.dso")
        result = run([], self.cwd)
        self.assertIn("ran 1 12", result.stdout.splitlines(), result.stdout)
        with open(compiled, "rb") as f:
            good = f.read()

        # The code size word follows the version and the four tables (two of strings, two of floats).
        at = 4
        for scale in (1, 1, 8, 8):
            at += 4 + scale * struct.unpack_from("<I", good, at)[0]
        sizes = bytearray(good)
        struct.pack_into("<I", sizes, at, 0x7FFFFFFF)
        for what, damaged in (("cut", good[:len(good) // 2]), ("sizes", bytes(sizes))):
            with self.subTest(what):
                with open(compiled, "wb") as f:
                    f.write(damaged)
                old = time.time() - 100
                os.utime(os.path.join(self.cwd, "mod", "lib.cs"), (old, old))
                result = run([], self.cwd)
                self.assertIn("ran 1 12", result.stdout.splitlines(), result.stdout)
                self.assertNotIn("damaged DSO", result.stdout)
                self.assertIn("Compiling mod/lib.cs...", result.stdout)
                with open(compiled, "rb") as f:
                    self.assertEqual(f.read(), good)
                # Written anew, the next start loads it as it is.
                result = run([], self.cwd)
                self.assertIn("ran 1 12", result.stdout.splitlines(), result.stdout)
                self.assertNotIn("Compiling", result.stdout)
                self.assertNotIn("damaged", result.stdout)

    def test_the_readme_says_where_compiled_scripts_go_and_its_hello_script_agrees(self):
        with open(os.path.join(os.path.dirname(SOURCE_GAME_DIR), "README.md")) as f:
            readme = f.read()
        # The README's example, as a reader copies it into hello.cs.
        example = re.search(r"\n((?:    .*\n)+)", readme[readme.index("A script that opens nothing and prints:"):])
        hello = "".join(line[4:] + "\n" for line in example.group(1).splitlines())
        self.write("hello.cs", hello)
        os.mkdir(os.path.join(self.cwd, "lib"))
        self.write("lib/hello.cs", hello.replace("quit();", ""))
        self.write("main.cs", 'exec("lib/hello.cs"); exec("hello.cs");\n')
        result = run(["hello.cs"], self.cwd)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("Hello, valley!", result.stdout.splitlines())
        result = run([], self.cwd)
        self.assertEqual(result.stdout.splitlines().count("Hello, valley!"), 2, result.stdout)
        # What the README says of compiled files: beside a script of a folder below the working one,
        # none for the entry script or one at the top of the working folder.
        said = " ".join(readme.split())
        self.assertIn("compiled to `.dso` files beside their source the first time they run", said)
        self.assertIn("those at the top of the working folder (`server.cs`) and missions are compiled afresh at "
                      "every run, and no `.dso` is written for them", said)
        self.assertTrue(os.path.exists(os.path.join(self.cwd, "lib", "hello.cs.dso")))
        self.assertFalse(os.path.exists(os.path.join(self.cwd, "hello.cs.dso")))

    def test_schedule_runs_on_sim_time_and_on_exit_is_called(self):
        self.write("main.cs", "function onExit() { echo(\"exit called\"); }\n"
                              "function later(%a) { echo(\"later \" @ %a); quit(); }\n"
                              "schedule(50, 0, later, \"ok\");\n")
        result = run([], self.cwd)
        self.assertIn("later ok", result.stdout)
        self.assertEqual(result.stdout.count("exit called"), 1)
        # A game without one is told so, as any call of an unknown function is.
        self.write("main.cs", "quit();\n")
        result = run([], self.cwd)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.splitlines().count("onExit: Unknown command."), 1, result.stdout)

    def test_negative_time_settings_stand_sim_time_still(self):
        self.write("main.cs", 'enableWinConsole(true); $timeScale = -1; echo("ready");\n')
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
        env.pop("DISPLAY", None)
        proc = subprocess.Popen([KAVREL], cwd=self.cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, env=env)
        output = []
        reader = threading.Thread(target=lambda: output.extend(proc.stdout), daemon=True)
        reader.start()

        def wait_for(marker):
            deadline = time.time() + WAIT
            while not any(marker in line for line in list(output)) and time.time() < deadline:
                time.sleep(0.05)
            self.assertTrue(any(marker in line for line in list(output)), marker)

        def sim_time(marker):
            line = next(l for l in list(output) if marker in l)
            return int(line.split(marker)[1].split()[0])

        # Each setting is left to act over a few hundred milliseconds of passes before sim time is read.
        wait_for("ready")
        # The typed lines are echoed: the markers are only put together by the script. Once the
        # settings are sound, sim time is asked for until it has moved: a loaded machine may run no
        # pass of the program between two lines.
        steps = [('$timeScale = 1; $timeAdvance = -7; echo("scaled" @ "= " @ getSimTime());', "scaled= "),
                 ('$timeAdvance = 0; $timeScale = 2; echo("advanced" @ "= " @ getSimTime());', "advanced= ")]
        deadline = time.time() + WAIT
        for asked in itertools.count():
            line, marker = steps[asked] if asked < len(steps) else (
                'echo("doubled%d" @ "= " @ getSimTime());' % asked, "doubled%d= " % asked)
            time.sleep(0.3)
            proc.stdin.write(line + "\n")
            proc.stdin.flush()
            wait_for(marker)
            if asked >= len(steps) and (sim_time(marker) > 0 or time.time() > deadline):
                break
        proc.stdin.write("quit();\n")
        proc.stdin.close()
        proc.wait(timeout=WAIT)
        reader.join(timeout=10)
        proc.stdout.close()
        self.assertEqual(proc.returncode, 0)

        self.assertEqual(sim_time("scaled= "), 0)
        self.assertEqual(sim_time("advanced= "), 0)
        # Once the settings are sound again sim time moves on, and only at the pace asked for.
        self.assertGreater(sim_time(marker), 0)
        self.assertLess(sim_time(marker), 60000)


class Journal(unittest.TestCase):
    """A run driven by typed console lines is recorded, then replayed in a fresh process."""

    def test_playback_repeats_the_recorded_run(self):
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, "record.cs"), "w") as f:
                f.write('saveJournal("run.jrn"); enableWinConsole(true);\n')
            with open(os.path.join(cwd, "play.cs"), "w") as f:
                f.write('playJournal("run.jrn", true);\n')
            env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
            proc = subprocess.Popen([KAVREL, "record.cs"], cwd=cwd, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                    env=env)
            output = []
            reader = threading.Thread(target=lambda: output.extend(proc.stdout), daemon=True)
            reader.start()

            def shown(marker):
                # A printed line, not the console's echo of the typed one (which holds the marker too).
                return any(line.lstrip("% ").startswith(marker) for line in list(output))

            def wait_for(marker):
                deadline = time.time() + WAIT
                while not shown(marker) and time.time() < deadline:
                    time.sleep(0.05)
                self.assertTrue(shown(marker), marker)

            # Each line is typed once the previous one has shown its effect, so the recorded
            # run spreads over several passes and sim time moves between them.
            steps = [('echo("line one " @ getSimTime());', "line one "),
                     ('schedule(100, 0, echo, "scheduled at " @ getSimTime() + 100);', "scheduled at"),
                     ('echo("line two " @ getSimTime() @ " " @ getRandom(1000000));', "line two ")]
            for line, marker in steps:
                proc.stdin.write(line + "\n")
                proc.stdin.flush()
                wait_for(marker)
            proc.stdin.write("quit();\n")
            proc.stdin.close()
            proc.wait(timeout=WAIT)
            reader.join(timeout=10)
            recorded = "".join(output)
            self.assertEqual(proc.returncode, 0)

            played = run(["play.cs"], cwd).stdout

            def session(text):
                # The text console may show its prompt in front of a line.
                lines = [l[2:] if l.startswith("% ") else l for l in text.splitlines()]
                return [l for l in lines if l.startswith(("line ", "scheduled at"))]

            self.assertEqual(len(session(recorded)), 3, recorded)
            self.assertEqual(session(played), session(recorded))


class DemoGame(unittest.TestCase):
    def test_demo_reports_and_quits(self):
        result = run([], GAME_DIR)
        self.assertEqual(result.returncode, 0)
        self.assertIn("Kavrel Demo 1.5.2", result.stdout)
        self.assertIn("Kavrel demo shutting down.", result.stdout)

    def test_start_screen_opens_offscreen_without_a_display(self):
        env = dict(os.environ, CI="true", KAVREL_ALLOW_INSTANCES="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        result = subprocess.run([KAVREL], cwd=GAME_DIR, capture_output=True, text=True, timeout=WAIT,
                                env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Setting screen mode to 800x600", result.stdout)
        self.assertNotIn("could not be opened", result.stdout)
        self.assertIn("Kavrel demo shutting down.", result.stdout)

    def test_a_game_that_runs_one_copy_at_a_time_refuses_a_second_naming_the_lock(self):
        with tempfile.TemporaryDirectory() as folder:
            # The demo lets copies run side by side unless its preferences say otherwise.
            game = os.path.join(folder, "game")
            copy_game(GAME_DIR, game)
            with open(os.path.join(game, "prefs.cs"), "w") as f:
                f.write("$pref::Gui::allowOtherInstances = false;\n")
            # The lock lives in the runtime folder: a folder of its own keeps other programs' locks out.
            runtime = os.path.join(folder, "runtime")
            os.mkdir(runtime, 0o700)
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", CI="true", XDG_RUNTIME_DIR=runtime)
            for name in ("DISPLAY", "KAVREL_ALLOW_INSTANCES"):
                env.pop(name, None)
            first = subprocess.Popen([KAVREL, "-console"], cwd=game, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
            try:
                for line in first.stdout:
                    if "Running; evaluate quit(); to end." in line:
                        break
                # Asked to keep running, the refused one still ends by itself, saying why.
                second = subprocess.run([KAVREL, "-run"], cwd=game, capture_output=True, text=True,
                                        timeout=WAIT, env=env)
            finally:
                first.communicate("quit();\n", timeout=WAIT)
        # A refusal is a failure to whoever started it, a script or a launcher. The engine only
        # refuses the window; the game's scripts say why and end.
        self.assertEqual(second.returncode, 1, second.stdout + second.stderr)
        self.assertIn("The window could not be opened", second.stdout)
        self.assertRegex(second.stdout, r'another instance of the program holds the single-instance lock "KavrelTest"')
        self.assertNotIn("Running; evaluate quit(); to end.", second.stdout)

    def test_a_game_open_on_the_machine_leaves_the_program_tests_alone(self):
        # A game the user has open holds the lock in the machine's runtime folder; a program test
        # started there (through the shared helper, without the variable that allows copies) still
        # opens its window.
        with tempfile.TemporaryDirectory() as folder:
            machine = os.path.join(folder, "machine")
            os.mkdir(machine, 0o700)
            with open(os.path.join(folder, "main.cs"), "w") as f:
                f.write('echo("window " @ createCanvas("Test")); quit();\n')
            child = ("import os, subprocess, sys\n"
                     "import programSupport\n"
                     "env = dict(os.environ, SDL_VIDEODRIVER='offscreen', CI='true')\n"
                     "env.pop('KAVREL_ALLOW_INSTANCES', None)\n"
                     "sys.exit(subprocess.run([sys.argv[1]], cwd=sys.argv[2], env=env).returncode)\n")
            env = dict(os.environ, XDG_RUNTIME_DIR=machine,
                       PYTHONPATH=os.path.dirname(os.path.abspath(__file__)))
            with open(os.path.join(machine, "kavrel-KavrelTest.lock"), "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                result = subprocess.run([sys.executable, "-c", child, KAVREL, folder], capture_output=True,
                                        text=True, timeout=WAIT, env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("window 1", result.stdout, result.stdout + result.stderr)

    def test_help_prints_the_usage_alone_and_a_wrong_option_ends_before_the_window(self):
        for option in ("-h", "--help"):
            with self.subTest(option):
                result = run([option], GAME_DIR)
                self.assertEqual(result.returncode, 0)
                # The game's entry script prints it, after the engine's own start-up lines, and
                # nothing follows it.
                self.assertIn("\nusage: kavrel [options]", result.stdout)
                self.assertTrue(result.stdout.endswith("  -h, --help                       print this and quit\n"),
                                result.stdout)
                self.assertIn("-connect <address>", result.stdout)
                # The game did not start: no banner, no window.
                self.assertNotIn("Kavrel Demo 1.5.2", result.stdout)
                self.assertNotIn("Video Init", result.stdout)
                self.assertEqual(result.stderr, "")
        port = "a port is a number from 0 to 65535"
        listen = "a port is a number from 1 to 65535"
        for args, complaint in ((["-run", "-bogus"], "Unknown argument: -bogus"),
                                (["-run", "-connect"], "Missing value after -connect"),
                                (["-telnet"], "Missing value after -telnet"),
                                (["-telnet", "5555"], "Missing value after -telnet"),
                                (["-debug"], "Missing value after -debug"),
                                (["-debug", "5556"], "Missing value after -debug"),
                                (["-dedicated", "-port", "abc"], f"Bad value after -port: abc ({port})"),
                                (["-dedicated", "-port", "0x10"], f"Bad value after -port: 0x10 ({port})"),
                                (["-host", "-port", "65536"], f"Bad value after -port: 65536 ({port})"),
                                (["-dedicated", "-port", "-1"], f"Bad value after -port: -1 ({port})"),
                                # Taken as 0 (or cut to 16 bits), each would open no remote console or
                                # debugger, without a word.
                                (["-telnet", "abc", "pw"], f"Bad value after -telnet: abc ({listen})"),
                                (["-telnet", "99999", "pw", "-dedicated"], f"Bad value after -telnet: 99999 ({listen})"),
                                (["-telnet", "0x10", "pw", "lpw"], f"Bad value after -telnet: 0x10 ({listen})"),
                                (["-telnet", "0", "pw"], f"Bad value after -telnet: 0 ({listen})"),
                                (["-debug", "abc", "pw"], f"Bad value after -debug: abc ({listen})"),
                                (["-debug", "99999", "pw"], f"Bad value after -debug: 99999 ({listen})"),
                                (["-debug", "0x10", "pw", "-dedicated"], f"Bad value after -debug: 0x10 ({listen})"),
                                # An option where a value belongs is none: taken as the value, it would
                                # start nothing of what it names, without a word.
                                (["-telnet", "23456", "-dedicated", "-port", "0"], "Missing value after -telnet"),
                                (["-telnet", "23456", "-debug", "23457", "pw"], "Missing value after -telnet"),
                                (["-debug", "23457", "-dedicated"], "Missing value after -debug"),
                                (["-dedicated", "-port", "-mission", "valley"], "Missing value after -port"),
                                (["-dedicated", "-mission", "-port", "0"], "Missing value after -mission"),
                                (["-connect", "-dedicated"], "Missing value after -connect"),
                                (["-run", "-password", "-Host"], "Missing value after -password"),
                                (["-run", "-shot", "-fly"], "Missing value after -shot"),
                                (["-run", "-record", "-console"], "Missing value after -record"),
                                (["-playDemo", "-run"], "Missing value after -playDemo"),
                                (["-run", "-netsim", "0.5", "-fly"], "Missing value after -netsim")):
            with self.subTest(" ".join(args)):
                result = run(args, GAME_DIR)
                self.assertEqual(result.returncode, 1)
                self.assertIn(complaint, result.stdout)
                self.assertIn("kavrel -h lists the options.", result.stdout)
                self.assertNotIn("Video Init", result.stdout)
                self.assertNotIn("Running; evaluate quit(); to end.", result.stdout)
                self.assertNotIn("Dedicated server ready.", result.stdout)
                if "Unknown argument" not in complaint:
                    # The option after a missing value is read as one, not as a stray word.
                    self.assertNotIn("Unknown argument", result.stdout)

    def test_a_dedicated_server_on_a_taken_port_says_why_in_one_line_and_fails(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
            taken.bind(("0.0.0.0", 0))
            port = taken.getsockname()[1]
            result = run(["-dedicated", "-port", str(port)], GAME_DIR)
        lines = result.stdout.splitlines()
        tail = "\n".join(lines[-10:])
        self.assertNotEqual(result.returncode, 0, tail)
        # One line says it, and why; no second sentence, no raw status alone, and no claim that it runs.
        told = [line for line in lines if str(port) in line or "UDP" in line]
        self.assertEqual(len(told), 1, tail)
        self.assertIn(f"port {port} is in use by another program", told[0])
        self.assertFalse(any(re.fullmatch(r".*error \d+", line) for line in lines), tail)
        self.assertNotIn("Running; evaluate quit(); to end.", lines)
        self.assertNotIn("Dedicated server ready.", lines)

    def test_playing_leaves_the_versioned_tree_as_it_was(self):
        """Everything the demo writes as it is played (font caches, preferences, compiled scripts, logs)
        is outside what the version control tracks or ignored by it."""
        root = os.path.dirname(SOURCE_GAME_DIR)
        with tempfile.TemporaryDirectory() as folder:
            game = os.path.join(folder, "game")
            copy_game(GAME_DIR, game)
            shutil.copy(os.path.join(root, ".gitignore"), folder)

            def git(*args):
                return subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", *args], cwd=folder,
                                      capture_output=True, text=True, check=True).stdout

            git("init", "-q")
            git("add", "-A")
            git("commit", "-q", "-m", "demo")
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true")
            env.pop("DISPLAY", None)
            # Every screen once, text in sizes and characters beyond the first screen's, a changed
            # preference and the console's log file.
            play = ('openJoinDlg(); Canvas.pushDialog(OptionsDlg); toggleConsole(1);\n'
                    'echo("Grüße, ÆØÅ {}[]|~ 0123456789");\n'
                    'setLogMode(2); $pref::Video::resolution = "800 600 32"; $Demo::prefsChanged = true;\n'
                    'schedule(500, 0, quit);\n')
            result = subprocess.run([KAVREL, "-console"], cwd=game, input=play, capture_output=True, text=True,
                                    timeout=WAIT, env=env)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("Kavrel demo shutting down.", result.stdout)
            self.assertTrue(os.path.exists(os.path.join(game, "prefs.cs")), result.stdout)
            self.assertEqual(git("status", "--porcelain", "--untracked-files=all"), "")

    def test_remote_console_session(self):
        port = free_port()
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
        proc = subprocess.Popen([KAVREL, "-telnet", str(port), "secret"], cwd=GAME_DIR,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        try:
            probe = connect_when_listening(port)
            self.assertIsNotNone(probe, "the remote console did not listen")
            # Connections that never log in take no place from a client that does.
            idle = [probe] + [socket.create_connection(("127.0.0.1", port), timeout=5) for _ in range(12)]
            sock = socket.create_connection(("127.0.0.1", port), timeout=5)
            # A loaded sanitizer build may answer seconds later.
            sock.settimeout(WAIT)

            def read_until(marker):
                data = b""
                end = time.time() + WAIT
                while marker not in data and time.time() < end:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                return data

            self.assertIn(b"Enter Password:", read_until(b"Enter Password:"))
            sock.sendall(b"wrong\r\n")
            self.assertIn(b"Nope... try agian.", read_until(b"Enter Password:"))
            sock.sendall(b"secret\r\n")
            read_until(b"% ")
            sock.sendall(b'echo("over the wire " @ 6 * 7);\r\n')
            self.assertIn(b"over the wire 42", read_until(b"over the wire 42"))
            sock.sendall(b"quit();\r\n")
            sock.close()
            for s in idle:
                s.close()
            out, _ = proc.communicate(timeout=WAIT)
            self.assertEqual(proc.returncode, 0)
            self.assertIn("over the wire 42", out)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


    def test_remote_console_sends_plain_text_without_zero_bytes(self):
        port = free_port()
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
        proc = subprocess.Popen([KAVREL, "-telnet", str(port), "secret"], cwd=GAME_DIR,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        try:
            sock = connect_when_listening(port)
            self.assertIsNotNone(sock, "the remote console did not listen")
            sock.settimeout(WAIT)
            received = b""

            def read_until(marker):
                nonlocal received
                end = time.time() + WAIT
                while marker not in received and time.time() < end:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    received += chunk
                return received

            greeting = b"Kavrel Telnet Remote Console\r\n\r\nEnter Password:"
            read_until(b"Enter Password:")
            sock.sendall(b"secret\r\n")
            read_until(b"% ")
            sock.sendall(b'echo("first line"); echo("second line");\r\n')
            read_until(b"second line\r\n")
            sock.sendall(b"quit();\r\n")
            proc.communicate(timeout=WAIT)
            sock.close()
            self.assertTrue(received.startswith(greeting), received)
            # Each printed line arrives as its text and a line end, as a plain telnet client shows it.
            self.assertIn(b"first line\r\nsecond line\r\n", received)
            self.assertNotIn(b"\0", received)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def input_event(key, action, modifier=0, ascii_code=0):
    """A keyboard event record of the journal: header, then the fields in the event table's order."""
    value = 1.0 if action == 1 else 0.0
    return struct.pack("<HHIfHHHHBBxx", 0, 24, 0, value, 2, 10, ascii_code, key, action, modifier)


def key_press(key, ascii_code=0):
    """Press and release of a key, then 50 ms."""
    return [input_event(key, 1, ascii_code=ascii_code), input_event(key, 2), time_event(50)]


def time_event(ms):
    return struct.pack("<HHI", 3, 8, ms)


def console_event(text):
    """A console line of the journal, evaluated as if typed."""
    data = text.encode() + b"\0"
    return struct.pack("<HH", 5, 4 + len(data)) + data


class DemoKeys(unittest.TestCase):
    """The demo's keys through the program's input path: key events replayed from a journal."""
    KEY_Q, KEY_ESCAPE, KEY_TILDE, CTRL = 49, 9, 59, 4

    def play(self, events):
        with tempfile.TemporaryDirectory() as cwd:
            shutil.copy(os.path.join(GAME_DIR, "keys.cs"), cwd)
            # The console key's function is the console dialog's (no window here: it only toggles).
            shutil.copytree(os.path.join(GAME_DIR, "ui"), os.path.join(cwd, "ui"))
            with open(os.path.join(cwd, "play.cs"), "w") as f:
                f.write('exec("keys.cs"); exec("ui/console.cs"); initDemoKeys();\n'
                        'schedule(5000, 0, echo, "still running");\n'
                        'playJournal("keys.jrn", true);\n')
            with open(os.path.join(cwd, "keys.jrn"), "wb") as f:
                f.write(b"".join(events) + b"".join(time_event(1000) for _ in range(10)))
            result = run(["play.cs"], cwd)
            self.assertEqual(result.returncode, 0)
            return result.stdout

    def play_in_window(self, script, events, tags):
        """Runs `script` in a copy of the demo with an offscreen window, the script ending by playing
        the journal of `events`; the output lines that start with one of `tags`, and the whole output."""
        with tempfile.TemporaryDirectory() as folder:
            cwd = os.path.join(folder, "game")
            copy_game(GAME_DIR, cwd)
            with open(os.path.join(cwd, "play.cs"), "w") as f:
                f.write(script + 'playJournal("play.jrn", true);\n')
            with open(os.path.join(cwd, "play.jrn"), "wb") as f:
                f.write(b"".join(events))
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true")
            env.pop("DISPLAY", None)
            result = subprocess.run([KAVREL, "play.cs"], cwd=cwd, capture_output=True, text=True, timeout=WAIT,
                                    env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return [line for line in result.stdout.splitlines() if line.startswith(tags)], result.stdout

    def tilde(self):
        return [input_event(self.KEY_TILDE, 1, ascii_code=96), input_event(self.KEY_TILDE, 2)]

    def test_console_key_toggles_and_escape_or_ctrl_q_quit(self):
        for quit_key in ([input_event(self.KEY_ESCAPE, 1)], [input_event(self.KEY_Q, 1, self.CTRL)]):
            out = self.play(self.tilde() + self.tilde() + [time_event(100)] + quit_key)
            self.assertLess(out.index("Console opened."), out.index("Console closed."))
            self.assertNotIn("still running", out)

    def test_escape_closes_the_open_console_before_it_quits(self):
        escape = [input_event(self.KEY_ESCAPE, 1), input_event(self.KEY_ESCAPE, 2), time_event(100)]
        out = self.play(self.tilde() + [time_event(100)] + escape)
        self.assertLess(out.index("Console opened."), out.index("Console closed."))
        self.assertIn("still running", out)
        # Closed, the next escape quits.
        out = self.play(self.tilde() + [time_event(100)] + escape + escape)
        self.assertIn("Console closed.", out)
        self.assertNotIn("still running", out)

    def test_q_without_ctrl_does_not_quit(self):
        out = self.play(self.tilde() + [input_event(self.KEY_Q, 1), input_event(self.KEY_Q, 2)])
        self.assertIn("Console opened.", out)
        self.assertIn("still running", out)

    def test_chat_key_opens_the_line_return_sends_it_escape_drops_it(self):
        KEY_T, KEY_H, KEY_I, KEY_X, KEY_RETURN = 52, 40, 41, 56, 3

        def show(tag):
            return [console_event('echo("%s " @ ChatEntry.isVisible() @ " [" @ ChatEntry.getText() @ "]");' % tag),
                    time_event(50)]

        events = (key_press(KEY_T, ord("t")) + show("opened") +
                  # A T typed into the line is text, not the chat key again.
                  key_press(KEY_H, ord("h")) + key_press(KEY_I, ord("i")) + key_press(KEY_T, ord("t")) +
                  show("typed") + key_press(KEY_RETURN, 13) + show("returned") +
                  key_press(KEY_T, ord("t")) + key_press(KEY_X, ord("x")) + key_press(self.KEY_ESCAPE) +
                  show("escaped") +
                  [time_event(1000)] * 3)
        # The demo's client with its window, joined as far as the chat area cares; what would go to the
        # server is printed.
        shown, out = self.play_in_window(
            'exec("server.cs"); exec("client.cs"); exec("keys.cs"); exec("ui/startScreen.cs");\n'
            "initDemoKeys(); openStartScreen();\n"
            "new GameConnection(ServerConnection); showChatHud();\n"
            'function sendChatLine(%text) { echo("sent [" @ %text @ "]"); }\n',
            events, ("opened", "typed", "returned", "escaped", "sent"))
        self.assertEqual(shown, ["opened 1 []", "typed 1 [hit]", "sent [hit]", "returned 0 []", "escaped 0 []"], out)

    def test_global_map_takes_its_keys_before_the_focused_field(self):
        KEY_X, KEY_Y = 56, 57

        def show(tag):
            return [console_event('echo("%s [" @ Field.getText() @ "] " @ $globalX);' % tag), time_event(50)]

        events = (key_press(KEY_X, ord("x")) + key_press(KEY_Y, ord("y")) + show("bound") +
                  [console_event("GlobalActionMap.unbind(keyboard, x);"), time_event(50)] +
                  key_press(KEY_X, ord("x")) + show("unbound") + [time_event(1000)] * 2)
        # The start screen with a focused field, and a global binding of a key the field would take.
        shown, out = self.play_in_window(
            'exec("ui/startScreen.cs"); openStartScreen();\n'
            "StartScreen.add(new GuiTextEditCtrl(Field) { profile = ChatEntryProfile; "
            'position = "10 10"; extent = "200 20"; });\n'
            "Field.makeFirstResponder(true);\n"
            'function onGlobalX(%value) { $globalX = $globalX @ "x" @ %value; }\n'
            "GlobalActionMap.bind(keyboard, x, onGlobalX);\n",
            events, ("bound", "unbound"))
        # Bound, x runs the binding (press and release) and only y reaches the field; unbound, x does too.
        self.assertEqual(shown, ["bound [y] x1x0", "unbound [yx] x1x0"], out)

    def test_f10_opens_the_gui_editor_over_the_screen_shown_and_closes_it(self):
        KEY_F10 = 96

        def mouse_at(x, y):
            return struct.pack("<HHiiBxxx", 1, 16, x, y, 0)

        def mouse_button(action):
            return struct.pack("<HHIfHHHHBBxx", 0, 24, 0, 1.0 if action == 1 else 0.0, 1, 2, 0, 256, action, 0)

        def show(tag, text):
            return [console_event('echo("%s " @ (%s));' % (tag, text)), time_event(50)]

        events = (key_press(KEY_F10) + [time_event(200)] +
                  show("editor", "Canvas.getContent().getName() SPC (StartScreen.getGroup() == GuiEditorRegion.getId())") +
                  [mouse_at(145, 145), time_event(50), mouse_button(1), time_event(50), mouse_button(2),
                   time_event(50)] +
                  show("selected", "getWordCount(GuiEditor.getSelected()) SPC "
                       "(getWord(GuiEditor.getSelected(), 0) == Target.getId())") +
                  key_press(KEY_F10) + show("closed", "Canvas.getContent().getName()") + [time_event(1000)] * 2)
        shown, out = self.play_in_window(
            'exec("keys.cs"); exec("ui/startScreen.cs"); initDemoKeys(); openStartScreen();\n'
            'StartScreen.add(new GuiControl(Target) { profile = GuiDefaultProfile; position = "100 100"; '
            'extent = "50 50"; });\n',
            events, ("editor", "selected", "closed"))
        self.assertEqual(shown, ["editor GuiEditorGui 1", "selected 1 1", "closed StartScreen"], out)

    def test_keys_are_bound_except_on_a_dedicated_server(self):
        query = 'echo("keys " @ isObject(moveMap) @ " " @ GlobalActionMap.getCommand(keyboard, tilde));\nquit();\n'
        self.assertIn("keys 1 toggleConsole", run(["-console"], GAME_DIR, stdin_text=query).stdout)
        dedicated = run(["-dedicated", "-port", "0", "-console"], GAME_DIR, stdin_text=query).stdout
        self.assertIn("keys 0 ", dedicated)


class CompiledScriptsSharedByPrograms(unittest.TestCase):
    """Programs started together in one folder all compile the same script and load each other's
    compiled file: none may load a file another is still writing."""

    def test_programs_compiling_one_script_at_once_all_run_it(self):
        functions = 3000
        body = "".join("function f%d(%%x) { return %%x + 1; }\n" % i for i in range(functions))
        body += "function total() { %%s = 0; for (%%i = 0; %%i < %d; %%i++) %%s = call(\"f\" @ %%i, %%s); return %%s; }\n" % functions
        expected = "total %d" % functions
        for _ in range(3):
            with tempfile.TemporaryDirectory() as cwd:
                os.makedirs(os.path.join(cwd, "lib"))
                with open(os.path.join(cwd, "lib", "big.cs"), "w") as f:
                    f.write(body)
                with open(os.path.join(cwd, "main.cs"), "w") as f:
                    f.write('if (exec("lib/big.cs")) echo("total " @ total()); else echo("exec failed");\nquit();\n')
                env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true", KAVREL_ALLOW_INSTANCES="1")
                procs = [subprocess.Popen([KAVREL], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                          text=True, env=env) for _ in range(6)]
                outputs = [p.communicate(timeout=2 * WAIT)[0] for p in procs]
                for out in outputs:
                    self.assertIn(expected, out)
                self.assertEqual([n for n in os.listdir(os.path.join(cwd, "lib")) if n.endswith(".tmp")], [])


class InputMapUnderAKeyboardLayout(unittest.TestCase):
    """With the program's keyboard layout, key texts are characters where they can be: a saved input map
    must still bring every binding back to its own key (the numeric pad's '0' is not the main row's)."""

    def test_saved_map_brings_every_binding_back(self):
        keys = (["numpad%d" % i for i in range(10)] +
                ["numpadmult", "numpadadd", "numpadsep", "numpadminus", "numpaddecimal", "numpaddivide",
                 "numpadenter", "tilde", "minus", "equals", "lbracket", "rbracket", "backslash", "semicolon",
                 "apostrophe", "comma", "period", "slash", "lessthan", "space", "escape", "f12", "ctrl a", "shift 7"] +
                [chr(c) for c in range(ord("a"), ord("z") + 1)] + [str(d) for d in range(10)])
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, "map.cs"), "w") as f:
                f.write("new ActionMap(keys);\n")
                for i, key in enumerate(keys):
                    f.write('keys.bind(keyboard, "%s", f%d);\n' % (key, i))
                f.write('keys.save("maps/keys.cs"); keys.delete(); exec("maps/keys.cs");\n')
                for i, key in enumerate(keys):
                    f.write('if (keys.getCommand(keyboard, "%s") !$= "f%d") echo("lost %s");\n' % (key, i, key))
                f.write('echo("checked"); quit();\n')
            result = run(["map.cs"], cwd)
            self.assertIn("checked", result.stdout)
            self.assertNotIn("lost ", result.stdout)
            with open(os.path.join(cwd, "maps", "keys.cs")) as f:
                saved = f.read()
            self.assertIn('keys.bind(keyboard, "numpad0", f0);', saved)


if __name__ == "__main__":
    KAVREL = os.path.abspath(sys.argv[1])
    SOURCE_GAME_DIR = os.path.abspath(sys.argv[2])
    # The demo runs from a copy: it writes compiled scripts, logs and preferences where it runs, and
    # other tests copy the source folder meanwhile.
    with tempfile.TemporaryDirectory() as copy:
        GAME_DIR = os.path.join(copy, "game")
        copy_game(os.path.abspath(sys.argv[2]), GAME_DIR)
        outcome = unittest.main(argv=[sys.argv[0]], verbosity=2, exit=False).result
    sys.exit(0 if outcome.wasSuccessful() else 1)
