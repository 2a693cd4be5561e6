#!/usr/bin/env python3
"""The demo's sound in the real program, on OpenAL Soft's null driver: the driver starts with the
window, the start screen's volume slider sets the interface channel's volume (kept in the preferences),
and a chat line plays the chime that the content builder made. Without a sound device it runs silent.

Usage: demoAudioTest.py <path to kavrel> <path to the demo's game folder> <path to the built chime.wav>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from programSupport import copy_game

KAVREL = None
GAME_DIR = None
CHIME = None


class DemoAudio(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.game = os.path.join(self.dir.name, "game")
        copy_game(GAME_DIR, self.game)
        # Where scripts/run.sh puts the built content.
        os.makedirs(os.path.join(self.game, "content", "sounds"))
        shutil.copy(CHIME, os.path.join(self.game, "content", "sounds", "chime.wav"))

    def tearDown(self):
        self.dir.cleanup()

    def run_demo(self, lines, drivers="null"):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true",
                   ALSOFT_DRIVERS=drivers)
        env.pop("DISPLAY", None)
        script = "\n".join(lines + ["quit();"]) + "\n"
        result = subprocess.run([KAVREL, "-console"], cwd=self.game, input=script, capture_output=True,
                                text=True, timeout=300, env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def said(self, out, tag):
        found = re.findall(r"^(?:% )?" + tag + r" (.*)$", out, re.M)
        self.assertTrue(found, "no '%s' line in:\n%s" % (tag, out))
        return found[-1]

    def test_slider_sets_the_channel_and_a_chat_line_chimes(self):
        out = self.run_demo([
            'echo("driver " @ $Demo::audio);',
            'echo("before " @ alxGetChannelVolume(1));',
            "StartVolumeSlider.setValue(0.25);",
            'echo("after " @ alxGetChannelVolume(1));',
            '$h = playChatChime(); echo("chime " @ ($h != 0) @ " " @ alxIsPlaying($h));',
            'addChatLine("hello");',
        ])
        self.assertEqual(self.said(out, "driver"), "1")
        self.assertEqual(self.said(out, "before"), "0.8")
        self.assertEqual(self.said(out, "after"), "0.25")
        self.assertEqual(self.said(out, "chime"), "1 1")
        with open(os.path.join(self.game, "prefs.cs")) as f:
            self.assertIn("$pref::Audio::interfaceVolume = \"0.25\";", f.read())

    def test_no_sound_device_runs_silent(self):
        out = self.run_demo(['echo("driver " @ $Demo::audio);', 'addChatLine("hello");'],
                            drivers="kavrelNoSuchDriver")
        self.assertIn("No sound device: the demo runs silent.", out)
        self.assertEqual(self.said(out, "driver"), "0")


if __name__ == "__main__":
    KAVREL = os.path.abspath(sys.argv[1])
    GAME_DIR = os.path.abspath(sys.argv[2])
    CHIME = os.path.abspath(sys.argv[3])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
