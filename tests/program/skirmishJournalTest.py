#!/usr/bin/env python3
"""A minute of the valley's skirmish as a player plays it, recorded as a journal by this script and
replayed by the program: the player runs about the valley floor with W held while the mouse turns
it; a bot stood in front of it falls to its blaster and the kill counts; it gets into the car by the
building (V), drives it with W held while turning and gets out (space); set deep into the lake, it
rises, swims with W held and floats at the surface. The journal's last frame, looking down into the
lake from the surface (where the bots fighting on the valley floor do not show), matches a reference
picture. And scripts/run.sh's entry
script where there is no display: the skirmish's picture from beside a bot, saved, and where it went.

The bots keep fighting one another throughout; the player is no fighter to them (its `fighter`
field is cleared), so that their shots do not end its minute early.

The frame (480 x 360, offscreen Mesa) is compared shrunk four times each way (120 x 90): the mean
channel difference must stay within MEAN_TOLERANCE levels (of 255) and at most FAR_SHARE of the
pixels may have a channel off by more than 32 levels. KAVREL_UPDATE_REFERENCES=1 writes the
reference instead.

Usage: skirmishJournalTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
SHOT_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "skirmishShot.cs")
REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "skirmishJournal.png")
MEAN_TOLERANCE = 6.0
FAR_SHARE = 0.03
KEY_V, KEY_SPACE = 54, 10

PLAYER = "ClientGroup.getObject(0).player"
# A ground position by "x y", and where the player is: its position, eye height, state and mount.
HELPERS = ('function gz(%xy) { return %xy SPC getTerrainHeight(%xy); } '
           'function where(%tag) { %p = ' + PLAYER + '; echo(%tag @ " at " @ %p.getPosition() @ " eye " @ '
           'getWord(%p.getEyePoint(), 2) @ " state " @ %p.getState() @ " mounted " @ %p.isMounted() @ '
           '" driving " @ (%p.getControlObject() == ParkedCar.getId()) @ " car " @ ParkedCar.getPosition()); }')
# The client's record in the skirmish: kills and deaths, and how long it has been under water.
SCORE = ('$r = skirmishRecordOf(ClientGroup.getObject(0)); echo("score " @ $r.kills SPC $r.deaths @ '
         '" underwater " @ $r.underwaterMs);')


def skirmish_minute():
    """The journal: about 60 seconds of game time after the mission has arrived."""
    f = demoFlight.Flight()
    f.arrive()
    # The player's turns by the mouse follow the frames drawn.
    f.draw_every_frame()
    f.console(HELPERS)
    # The bots' round goes on past their tenth kill: the player's kill below must still count.
    f.console(PLAYER + ".fighter = false; $Skirmish::scoreLimit = 1000;")
    f.console('where("start");')
    # Running over the valley floor, the mouse turning the player one way and then the other.
    f.hold([demoFlight.KEY_W], 100, turn=(4, 0))
    f.hold([demoFlight.KEY_W], 100, turn=(-4, 0))
    f.console('where("ran");')

    # Rook (bot 0; back at once if it lies dead), its brain stopped and no fighter to the others,
    # stands up the slope fourteen metres in front of the player, its chest at the muzzle's height;
    # the player holds the trigger.
    f.console('function standTarget() { for (%i = 0; %i < SkirmishRecords.getCount(); %i++) '
              '{ %r = SkirmishRecords.getObject(%i); if (%r.name $= "Rook") break; } '
              'if (!isObject(%r.fighter)) { cancel(%r.respawnTimer); spawnFighter(%r); } '
              '%b = %r.fighter; stopBotBrain(%b); %b.fighter = false; %b.setDamageLevel(0); '
              '%b.setVelocity("0 0 0"); %b.setTransform(VectorAdd(gz("-295 203"), "0 0 0.3") SPC "0 0 1 3.14159"); '
              'echo("target " @ %b.getName() SPC %b.getState()); }')
    f.console("standTarget();")
    f.console(PLAYER + '.setTransform(VectorAdd(gz("-295 189"), "0 0 0.3") SPC "0 0 1 0");')
    f.wait(10)
    f.events.append(demoFlight.click(True))
    f.wait(40)
    f.events.append(demoFlight.click(False))
    f.wait(20)
    f.console(SCORE)

    # Into the car beside it, driving it round to the left, and out again.
    f.console(PLAYER + '.setTransform(VectorAdd(ParkedCar.getPosition(), "3 0 0.5") SPC "0 0 1 0");')
    f.wait(10)
    f.events += [demoFlight.key(KEY_V, True), demoFlight.key(KEY_V, False)]
    f.wait(5)
    f.console('where("seated");')
    f.hold([demoFlight.KEY_W], 70, turn=(-3, 0))
    f.console('where("drove");')
    f.events += [demoFlight.key(KEY_SPACE, True), demoFlight.key(KEY_SPACE, False)]
    f.wait(10)
    f.console('where("out");')
    f.hold([demoFlight.KEY_W], 40, turn=(5, 0))

    # Into the lake by its target marker, its feet 10 m under the surface, facing west: the water
    # lifts it while it swims on in deep water, up to the surface.
    f.console(PLAYER + '.setTransform(getWords(LakeTarget.getPosition(), 0, 1) SPC $Mission::lakeLevel - 10 '
              'SPC "0 0 1 -1.5708");')
    f.wait(8)
    f.console('where("dived");')
    f.console(SCORE)
    f.hold([demoFlight.KEY_W], 30)
    f.console('where("swam");')
    f.wait(20)
    # Looking down into the lake: the car lapping the lake drives on its shore, out of the picture,
    # and the chat lines of the bots' fight stay out of it too.
    f.wait(10, turn=(0, 30))
    f.console('hideChatHud(); screenShot("screenshots/lake.png", "PNG");')
    f.console("quit();")
    f.wait(5)
    return f


class SkirmishJournal(unittest.TestCase):
    def test_a_minute_of_running_shooting_driving_and_swimming_ends_on_the_reference_frame(self):
        f = skirmish_minute()
        self.assertGreaterEqual(f.steps, 540)
        # The frames while the world arrives are not drawn.
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        try:
            out = result.stdout
            self.assertEqual(result.returncode, 0, out + result.stderr)
            self.assertNotRegex(out, r"Journal playback:|Could not locate|failed to load")
            frame = demoFlight.shrink(demoFlight.read_png(os.path.join(cwd, "screenshots", "lake.png")), 4)
        finally:
            holder.cleanup()

        places = {tag: (tuple(map(float, at.split())), float(eye), state, int(mounted), int(driving),
                        tuple(map(float, car.split())))
                  for tag, at, eye, state, mounted, driving, car in
                  re.findall(r"(?m)^(\w+) at (\S+ \S+ \S+) eye (\S+) state (\w+) mounted (\d) driving (\d) "
                             r"car (\S+ \S+ \S+)$", out)}
        self.assertEqual(sorted(places), sorted(["start", "ran", "seated", "drove", "out", "dived", "swam"]), out)

        def apart(a, b):
            return sum((x - y) ** 2 for x, y in zip(a[:2], b[:2])) ** 0.5

        # The run covered ground.
        self.assertGreater(apart(places["start"][0], places["ran"][0]), 10.0, out)
        # The shot bot died by the player's hand and the kill counted.
        self.assertRegex(out, r"(?m)^target PathBot0 Move$")
        self.assertRegex(out, r"(?m)^Chat: Player 1 killed Rook\.$")
        scores = re.findall(r"(?m)^score (-?\d+) (\d+) underwater (\d+)$", out)
        self.assertEqual(len(scores), 2, out)
        self.assertEqual(int(scores[0][0]), 1, out)
        # Seated and driving; the car went some way with its rider; out beside it, driving no more.
        self.assertEqual(places["seated"][3:5], (1, 1), out)
        self.assertEqual(places["drove"][3:5], (1, 1), out)
        self.assertGreater(apart(places["seated"][5], places["drove"][5]), 5.0, out)
        self.assertEqual(places["out"][3:5], (0, 0), out)
        # In the lake: under the surface (50), alive, W moved it on, and it came up to float there,
        # its feet under the surface and its eye above it.
        lake = 50.0
        self.assertLess(places["dived"][1], lake, out)
        for tag in ("dived", "swam"):
            self.assertLess(places[tag][0][2], lake - 0.3, out)
            self.assertNotEqual(places[tag][2], "Dead", out)
        self.assertGreater(places["swam"][1], lake, out)
        self.assertGreater(apart(places["dived"][0], places["swam"][0]), 1.0, out)
        # The skirmish's drowning clock counts the time under water.
        self.assertGreater(int(scores[1][2]), 0, out)

        if os.environ.get("KAVREL_UPDATE_REFERENCES") == "1":
            demoFlight.write_png(REFERENCE, *frame)
            print("wrote " + os.path.normpath(REFERENCE))
            return
        mean, far = demoFlight.difference(frame, demoFlight.read_png(REFERENCE))
        if mean > MEAN_TOLERANCE or far > FAR_SHARE:
            demoFlight.write_png(os.path.join(os.getcwd(), "skirmishJournal-actual.png"), *frame)
        self.assertLessEqual(mean, MEAN_TOLERANCE, "mean difference; the frame is in skirmishJournal-actual.png")
        self.assertLessEqual(far, FAR_SHARE, "pixels far off; the frame is in skirmishJournal-actual.png")

    def test_the_entry_script_of_run_sh_saves_the_players_view_by_a_bot_and_says_where(self):
        with tempfile.TemporaryDirectory() as root:
            cwd = demoFlight.game_copy(root, GAME_DIR, CONTENT_DIR)
            shutil.copy(SHOT_SCRIPT, os.path.join(cwd, "screenshots", "skirmishShot.cs"))
            result = subprocess.run([KAVREL, "screenshots/skirmishShot.cs"], cwd=cwd, capture_output=True, text=True,
                                    timeout=300, env=demoFlight.offscreen_environment())
            out = result.stdout
            self.assertEqual(result.returncode, 0, out + result.stderr)
            self.assertRegex(out, r"(?m)^The picture: the player by (Rook|Vesper|Moss|Tally)\.$")
            path = os.path.join(cwd, "screenshots", "firstLook.png")
            self.assertIn("Screenshot saved to " + path, out.splitlines())
            width, height, rows = demoFlight.read_png(path)
            self.assertEqual((width, height), (800, 600))
            # The world, not the start screen's flat panel: many colours.
            self.assertGreater(len(set(rows[height // 2][i:i + 3] for i in range(0, width * 3, 3))), 100)


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
