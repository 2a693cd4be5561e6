#!/usr/bin/env python3
"""The mouse pointer over the play view (-fly on the valley), replayed from a journal of keys: the
mouse turns the camera and no pointer shows; the console (~), the GUI editor (F10) and the editors
(F11) opened and closed again each leave it so. The GUI editor and the editors, while open, give the
pointer back for their controls. M (the README's key table) brings the pointer, which stays after the
console, and M again takes it away.

Usage: playViewPointerTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_M, KEY_TILDE, KEY_F10, KEY_F11 = 45, 59, 96, 97


def press(f, code):
    f.events += [demoFlight.key(code, True), demoFlight.key(code, False)]
    f.wait(5)


def pointer(f, tag):
    f.console('echo("pointer %s " @ Canvas.isCursorOn());' % tag)


def session():
    f = demoFlight.Flight()
    f.arrive()
    pointer(f, "playing")
    for name, code in (("console", KEY_TILDE), ("guiEditor", KEY_F10), ("editors", KEY_F11)):
        press(f, code)
        pointer(f, name + "Open")
        press(f, code)
        pointer(f, name + "Closed")
    press(f, KEY_M)
    pointer(f, "chosen")
    press(f, KEY_TILDE)
    press(f, KEY_TILDE)
    pointer(f, "chosenAfterConsole")
    press(f, KEY_M)
    pointer(f, "goneAgain")
    f.console("quit();")
    f.wait(5)
    return f.data()


class PlayViewPointer(unittest.TestCase):
    def test_the_pointer_goes_again_when_the_console_and_the_editors_close(self):
        result, _, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, session(),
                                              frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        seen = dict(re.findall(r"(?m)^pointer (\w+) ([01])$", out))
        self.assertEqual(seen, {"playing": "0", "consoleOpen": "0", "consoleClosed": "0",
                                "guiEditorOpen": "1", "guiEditorClosed": "0",
                                "editorsOpen": "1", "editorsClosed": "0", "chosen": "1", "chosenAfterConsole": "1",
                                "goneAgain": "0"}, out[-3000:])


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
