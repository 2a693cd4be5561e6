#!/usr/bin/env python3
"""A session recorded by the program as a player has it, and replayed: the start screen (-run) is left
open a while, the journal starts (saveJournal), Play starts a game with its bots, the player runs
ahead and turns left, says where its camera is and ends the program. Played back from a fresh start
(playJournal with the break flag), the camera ends where it ended. The player says where it is before
the bots would notice it, so that their fight (whose kills a replay does not yet repeat: the client's
effects draw from the generator the bots' choices draw from) leaves it alone.

Usage: journalReplayTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
from programSupport import ConsoleProgram  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300  # seconds; every wait is bounded, generously for sanitizer builds on a loaded machine
# Seconds of the recorded game after the player's moves, well within its protection from the bots.
PLAY_SECONDS = 1


def environment():
    return dict(demoFlight.offscreen_environment(), ALSOFT_DRIVERS="null")


def cameras(out):
    return re.findall(r"(?m)^Camera at (.*)$", out)


class JournalReplay(unittest.TestCase):
    def test_a_session_through_the_start_screen_replays_to_the_same_camera(self):
        with tempfile.TemporaryDirectory() as root:
            cwd = demoFlight.game_copy(root, GAME_DIR, CONTENT_DIR)
            game = ConsoleProgram([KAVREL, "-run", "-console"], cwd, environment(), WAIT)
            try:
                game.wait_for(r"Running; evaluate quit\(\); to end\.")
                # The start screen stays open a while before the recording starts, as a player's would.
                time.sleep(3)
                game.type('saveJournal("run.jrn");')
                # A typed line runs at the next step of time: the click comes a moment later.
                time.sleep(1)
                game.type("StartPlayButton.performClick();")
                game.wait_for(r"^Control object set\.$")
                game.type("moveForward(1);")
                time.sleep(2)
                game.type("moveForward(0); turnLeft(1);")
                time.sleep(0.5)
                game.type("turnLeft(0);")
                time.sleep(PLAY_SECONDS)
                game.type("cameraPosition();")
                game.wait_for(r"^Camera at ")
                game.type("quit();")
            finally:
                code = game.quit()
                recorded = game.output()
            self.assertEqual(code, 0, recorded[-3000:])

            replay = ConsoleProgram([KAVREL, "-run", "-console"], cwd, environment(), WAIT)
            try:
                replay.wait_for(r"Running; evaluate quit\(\); to end\.")
                replay.type('playJournal("run.jrn", true);')
                replay.proc.wait(timeout=WAIT * 2)
            finally:
                replay.quit()
                replayed = replay.output()

        ended = cameras(recorded)
        self.assertEqual(len(ended), 1, recorded[-3000:])
        self.assertNotIn("Journal playback:", replayed)
        self.assertEqual(cameras(replayed), ended, replayed[-6000:])


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
