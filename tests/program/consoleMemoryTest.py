#!/usr/bin/env python3
"""A long run of console output keeps the program's memory bounded: a script printing a million
lines, and a remote console client whose command prints warnings in a loop. The peak resident size
of the kavrel process is read from the kernel when it ends (wait4).

Usage: consoleMemoryTest.py <path to kavrel>
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

from programTest import connect_when_listening, free_port

KAVREL = None
# Above what the program itself holds at start-up, measured in the same build (a sanitizer build
# starts far bigger); below what keeping every line takes (over 50 MB of text alone).
GROWTH_LIMIT_KB = 48 * 1024


def environment():
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
    env.pop("DISPLAY", None)
    # A sanitizer build holds freed memory back in a quarantine of 256 MB; the program's own
    # memory is what is measured.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=16"
    return env


def wait_with_peak(proc, timeout):
    """Waits for the process; returns (exit code, peak resident size in KB)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            sys.stderr.write("peak resident size %d KB\n" % usage.ru_maxrss)
            return proc.returncode, usage.ru_maxrss
        time.sleep(0.05)
    proc.kill()
    proc.wait()
    raise AssertionError("kavrel did not finish in %d s" % timeout)


def start(script, cwd, stdout):
    """Starts kavrel on `script`, written as main.cs into `cwd`."""
    with open(os.path.join(cwd, "main.cs"), "w") as f:
        f.write(script)
    return subprocess.Popen([KAVREL], cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL,
                            env=environment())


class ConsoleOutputMemory(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.cwd = self.dir.name
        code, self.baseline = wait_with_peak(start("quit();\n", self.cwd, subprocess.DEVNULL), 120)
        self.assertEqual(code, 0)

    def tearDown(self):
        self.dir.cleanup()

    def test_a_million_printed_lines(self):
        lines = 1000000
        proc = start('for (%%i = 0; %%i < %d; %%i++)\n'
                     '   echo("console line " @ %%i @ " of a run that goes on printing");\n'
                     'quit();\n' % lines, self.cwd, subprocess.PIPE)
        printed = 0
        last = b""
        partial = b""
        while True:
            chunk = proc.stdout.read(1 << 16)
            if not chunk:
                break
            complete = (partial + chunk).split(b"\n")
            partial = complete.pop()
            for line in complete:
                if line.startswith(b"console line "):
                    printed += 1
                    last = line
        code, peak = wait_with_peak(proc, 600)
        self.assertEqual(code, 0)
        self.assertEqual(printed, lines)
        self.assertEqual(last, b"console line %d of a run that goes on printing" % (lines - 1))
        self.assertLess(peak, self.baseline + GROWTH_LIMIT_KB, "peak %d KB, at start-up %d KB" % (peak, self.baseline))

    def test_warnings_in_a_loop_for_a_remote_console(self):
        port = free_port()
        proc = start('telnetSetParameters(%d, "secret", "");\n' % port, self.cwd, subprocess.DEVNULL)
        try:
            sock = connect_when_listening(port)
            self.assertIsNotNone(sock, "the remote console did not listen")
            sock.settimeout(60)

            def read_until(marker):
                data = b""
                while marker not in data:
                    chunk = sock.recv(1 << 16)
                    if not chunk:
                        break
                    data += chunk
                return data

            read_until(b"Enter Password:")
            sock.sendall(b"secret\r\n")
            read_until(b"% ")
            # The line runs at global scope: its loop counts in a global.
            sock.sendall(b'for ($i = 0; $i < 1000000; $i++) warn("warning number " @ $i); quit();\r\n')
            # Read everything until the program closes the connection (or drops a slow reader).
            received = b""
            while True:
                chunk = sock.recv(1 << 16)
                if not chunk:
                    break
                if len(received) < 1000:
                    received += chunk
            sock.close()
            code, peak = wait_with_peak(proc, 600)
            self.assertEqual(code, 0)
            self.assertIn(b"warning number 0", received)
            self.assertLess(peak, self.baseline + GROWTH_LIMIT_KB, "peak %d KB, at start-up %d KB" % (peak, self.baseline))
        finally:
            if proc.poll() is None and proc.returncode is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    KAVREL = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]], verbosity=2)
