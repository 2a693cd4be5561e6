#!/usr/bin/env python3
"""A session a player records with the window, the keyboard and the mouse, replayed. The program runs
on an X server of the test's own (Xvfb) with a real window; its title screen (-run) stays open a while,
the journal starts (saveJournal typed at the console), the pointer clicks Play, the player runs ahead
with W held, turns with the left arrow key and with the mouse, asks where its camera is, and the bots
fight until one of the fighters is killed; the player asks where its camera is again and ends the
program with ctrl-q. Played back in fresh programs whose title screens were open for other whiles
(playJournal with the break flag), the cameras are where they were (exactly: the same text) and the
same fighters kill the same fighters in the same order.

The recording's last pass may run on past the quit key: the quit it asks for waits for the next pass,
behind the time that came with the key, while a replay ends with the key's own pass. So a kill in that
last stretch may be missing from a replay, never one before the last camera.

Keys and the mouse go in through the X server's test extension (XTest), as a player's devices do; the
test is skipped where Xvfb or the extension's library is missing.

Usage: journalReplayTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
from programSupport import ConsoleProgram  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300  # seconds; every wait is bounded, generously for a loaded machine
# Seconds the recording goes on after the first death, for the fight to go on.
AFTER_DEATH_SECONDS = 3
# Seconds on the title screen before each replay starts, unlike the recording's 3.
REPLAY_WAITS = (0.5, 6)
# What cameraPosition() prints.
CAMERA = re.compile(r"^(?:% )?(Camera at .*|No camera\.)$")
# The skirmish's notices of a death, as the server prints them (the client's chat lines begin with
# "Chat: ").
DEATH = re.compile(r"^(?:% )?((?!Chat: ).+ (?:killed .+|drowned|fell to death|was killed by their own hand)\.)$")


def session_environment(display):
    env = dict(os.environ, DISPLAY=display, KAVREL_ALLOW_INSTANCES="1", CI="true", ALSOFT_DRIVERS="null")
    env.pop("SDL_VIDEODRIVER", None)
    return env


class Display:
    """An X server of the test's own (no window manager) and a client of it that types and moves the
    pointer through the test extension."""

    def __init__(self):
        if not shutil.which("Xvfb"):
            raise unittest.SkipTest("Xvfb is missing")
        x11_path, xtst_path = ctypes.util.find_library("X11"), ctypes.util.find_library("Xtst")
        if not x11_path or not xtst_path:
            raise unittest.SkipTest("libX11 or libXtst is missing")
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            self.proc.wait()
            raise unittest.SkipTest("Xvfb did not start")
        self.name = ":" + number
        x11, xtst = ctypes.CDLL(x11_path), ctypes.CDLL(xtst_path)
        pointer, xid, integer, uint, ulong = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong
        for lib, name, result, arguments in (
                (x11, "XOpenDisplay", pointer, [ctypes.c_char_p]),
                (x11, "XDefaultRootWindow", xid, [pointer]),
                (x11, "XStringToKeysym", ulong, [ctypes.c_char_p]),
                (x11, "XKeysymToKeycode", ctypes.c_ubyte, [pointer, ulong]),
                (x11, "XQueryTree", integer, [pointer, xid, ctypes.POINTER(xid), ctypes.POINTER(xid),
                                              ctypes.POINTER(ctypes.POINTER(xid)), ctypes.POINTER(uint)]),
                (x11, "XFree", integer, [pointer]),
                (x11, "XGetGeometry", integer, [pointer, xid, ctypes.POINTER(xid)] + [ctypes.POINTER(integer)] * 2 +
                 [ctypes.POINTER(uint)] * 4),
                (x11, "XSetInputFocus", integer, [pointer, xid, integer, ulong]),
                (x11, "XTranslateCoordinates", integer, [pointer, xid, xid, integer, integer, ctypes.POINTER(integer),
                                                         ctypes.POINTER(integer), ctypes.POINTER(xid)]),
                (x11, "XSync", integer, [pointer, integer]),
                (x11, "XCloseDisplay", integer, [pointer]),
                (xtst, "XTestQueryExtension", integer, [pointer] + [ctypes.POINTER(integer)] * 4),
                (xtst, "XTestFakeKeyEvent", integer, [pointer, uint, integer, ulong]),
                (xtst, "XTestFakeButtonEvent", integer, [pointer, uint, integer, ulong]),
                (xtst, "XTestFakeMotionEvent", integer, [pointer, integer, integer, integer, ulong]),
                (xtst, "XTestFakeRelativeMotionEvent", integer, [pointer, integer, integer, ulong])):
            getattr(lib, name).restype = result
            getattr(lib, name).argtypes = arguments
        self.x11, self.xtst = x11, xtst
        self.display = x11.XOpenDisplay(self.name.encode())
        if not self.display:
            self.close()
            raise AssertionError("cannot open the display " + self.name)
        numbers = [integer() for _ in range(4)]
        if not xtst.XTestQueryExtension(self.display, *[ctypes.byref(n) for n in numbers]):
            self.close()
            raise unittest.SkipTest("the X server has no test extension")

    def area(self, window):
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self.x11.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                     ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                     ctypes.byref(depth)):
            return 0
        return width.value * height.value

    def focus_program_window(self):
        """Gives the keyboard to the program's window (the largest top-level window: the program may
        have small helper windows of its own)."""
        deadline = time.time() + WAIT
        while True:
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            self.x11.XQueryTree(self.display, self.x11.XDefaultRootWindow(self.display), ctypes.byref(root),
                                ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
            windows = [children[i] for i in range(count.value)]
            if children:
                self.x11.XFree(children)
            if windows:
                self.window = max(windows, key=self.area)
                self.x11.XSetInputFocus(self.display, self.window, 2, 0)  # RevertToParent, CurrentTime
                self.x11.XSync(self.display, 0)
                return
            if time.time() > deadline:
                raise AssertionError("the program made no window")
            time.sleep(0.1)

    def key(self, name, down):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)

    def hold(self, name, seconds):
        self.key(name, True)
        time.sleep(seconds)
        self.key(name, False)

    def move_to(self, x, y):
        """To the point (x, y) of the program's window."""
        left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.display, self.window, self.x11.XDefaultRootWindow(self.display), x, y,
                                       ctypes.byref(left), ctypes.byref(top), ctypes.byref(child))
        self.xtst.XTestFakeMotionEvent(self.display, 0, left.value, top.value, 0)
        self.x11.XSync(self.display, 0)

    def move_by(self, dx, dy):
        self.xtst.XTestFakeRelativeMotionEvent(self.display, dx, dy, 0)
        self.x11.XSync(self.display, 0)

    def click(self):
        for down in (1, 0):
            self.xtst.XTestFakeButtonEvent(self.display, 1, down, 0)
            self.x11.XSync(self.display, 0)
            time.sleep(0.1)

    def close(self):
        if getattr(self, "display", None):
            self.x11.XCloseDisplay(self.display)
            self.display = None
        self.proc.terminate()
        self.proc.wait()


def cameras(out):
    """What each cameraPosition() said: where the camera was, or that there was none (a player just
    killed, before its client has the camera that watches the body)."""
    return [m.group(1) for m in map(CAMERA.match, out.splitlines()) if m]


def deaths(out):
    return [m.group(1) for m in map(DEATH.match, out.splitlines()) if m]


def deaths_before_last_camera(out):
    lines = out.splitlines()
    last = max(i for i, line in enumerate(lines) if CAMERA.match(line))
    return deaths("\n".join(lines[:last]))


class JournalReplay(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)

    def run_program(self, cwd):
        return ConsoleProgram([KAVREL, "-run", "-console"], cwd, session_environment(self.display.name), WAIT)

    def record(self, cwd):
        """The player's session; the program's exit code and output."""
        x = self.display
        game = self.run_program(cwd)
        try:
            game.wait_for(r"Running; evaluate quit\(\); to end\.")
            x.focus_program_window()
            # The title screen stays open a while before the recording starts, as a player's would.
            time.sleep(3)
            game.ask('saveJournal("run.jrn")', "recording")
            centre = game.ask("StartPlayButton.getGlobalCenter()", "play").split()
            x.move_to(int(centre[0]), int(centre[1]))
            time.sleep(0.3)
            x.click()
            game.wait_for(r"^(?:% )?Control object set\.$")
            x.hold("w", 2)
            x.hold("Left", 0.5)
            for _ in range(10):
                x.move_by(6, 0)
                time.sleep(0.05)
            self.ask_camera(game)
            game.wait_for(DEATH.pattern)
            time.sleep(AFTER_DEATH_SECONDS)
            self.ask_camera(game)
            x.key("Control_L", True)
            x.hold("q", 0.1)
            x.key("Control_L", False)
            game.proc.wait(timeout=WAIT)
        finally:
            code = game.quit()
        return code, game.output()

    @staticmethod
    def ask_camera(game):
        after = game.mark()
        game.type("cameraPosition();")
        game.wait_for(r"^(?:% )?(Camera at |No camera\.)", after=after)

    def replay(self, cwd, wait):
        game = self.run_program(cwd)
        try:
            game.wait_for(r"Running; evaluate quit\(\); to end\.")
            time.sleep(wait)
            game.type('playJournal("run.jrn", true);')
            game.proc.wait(timeout=WAIT * 2)
        finally:
            code = game.quit()
        return code, game.output()

    def test_a_session_with_keys_and_mouse_replays_to_the_same_camera_and_kills(self):
        with tempfile.TemporaryDirectory() as root:
            cwd = demoFlight.game_copy(root, GAME_DIR, CONTENT_DIR)
            # Recorded, as replayed, against the mission taken at once from its light-map cache: a
            # copy lighting it afresh would spend steps under the progress dialog the replays skip.
            demoFlight.copy_lighting(demoFlight.ensure_lighting(KAVREL, GAME_DIR, CONTENT_DIR), cwd)
            code, recorded = self.record(cwd)
            self.assertEqual(code, 0, recorded[-3000:])
            replays = [self.replay(cwd, wait) for wait in REPLAY_WAITS]

        ended = cameras(recorded)
        self.assertEqual(len(ended), 2, recorded[-3000:])
        self.assertTrue(ended[0].startswith("Camera at "), ended)
        killed = deaths(recorded)
        journaled = deaths_before_last_camera(recorded)
        self.assertTrue(journaled, recorded[-3000:])
        for code, replayed in replays:
            self.assertEqual(code, 0, replayed[-3000:])
            self.assertNotIn("Journal playback:", replayed)
            self.assertEqual(cameras(replayed), ended, replayed[-6000:])
            self.assertEqual(deaths_before_last_camera(replayed), journaled, replayed[-6000:])
            replay_killed = deaths(replayed)
            self.assertEqual(replay_killed, killed[:len(replay_killed)], replayed[-6000:])



def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
