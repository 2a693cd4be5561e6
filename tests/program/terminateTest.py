#!/usr/bin/env python3
"""A terminate signal ends the program, also while a script keeps it too busy to read its messages;
a program without a window (a dedicated server) quits through its main loop on a terminate or an
interrupt signal, as one with a window does.

Usage: terminateTest.py <path to kavrel>
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import programSupport  # noqa: F401  (each program in a runtime folder of the test's own)

KAVREL = None
# Far above the program's grace period for quitting through its main loop.
END_LIMIT_SECONDS = 60


def start(script, cwd):
    with open(os.path.join(cwd, "main.cs"), "w") as f:
        f.write(script)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
    env.pop("DISPLAY", None)
    return subprocess.Popen([KAVREL], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)


def wait_for_line(proc, marker, timeout):
    data = b""
    deadline = time.time() + timeout
    while marker not in data and time.time() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 1.0)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 1 << 16)
            if not chunk:
                break
            data += chunk
    return marker in data


class Terminate(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def ends_on_sigterm(self, script):
        proc = start(script, self.dir.name)
        try:
            self.assertTrue(wait_for_line(proc, b"script started", 120), "the script did not start")
            proc.send_signal(signal.SIGTERM)
            proc.wait(END_LIMIT_SECONDS)
        finally:
            proc.stdout.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
                self.fail("kavrel did not end after SIGTERM")

    def test_a_script_in_an_endless_loop(self):
        self.ends_on_sigterm('echo("script started");\nwhile (true) { %n++; }\n')

    def test_an_idle_program(self):
        self.ends_on_sigterm('echo("script started");\n')

    def test_a_windowless_program_quits_through_its_main_loop_on_a_signal(self):
        script = 'function onExit() { echo("exit called"); }\necho("script started");\n'
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                proc = start(script, self.dir.name)
                try:
                    self.assertTrue(wait_for_line(proc, b"script started", 120), "the script did not start")
                    # Quitting late is not quitting through the loop: the grace period's end exits with 143.
                    proc.send_signal(sig)
                    out, _ = proc.communicate(timeout=END_LIMIT_SECONDS)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.communicate()
                self.assertEqual(proc.returncode, 0)
                self.assertIn(b"exit called", out)


if __name__ == "__main__":
    KAVREL = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
