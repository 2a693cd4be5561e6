#!/usr/bin/env python3
"""The terrain editor's raise brush as a player holds it, replayed from a journal in an 800 x 600 window:
F11, CTRL T, the left button held three seconds on the ground raises it gently, a metre or two a second;
the Terrain menu's strong setting then raises it much faster.

The held raise lifts every fighter on the raised ground, in every kind of brush the Terrain menu makes
(gentle, medium and strong; ellipse and box; soft edge on and off; small and large; held still and
dragged): the player and the four bots stand at the brush's centre, midway and at its soft edge, and
after each press every one of them is alive, none lost a point, none fell below the world, and each
stands on the ground under it, not in it.

Usage: terrainBrushTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                          [--shard K/N] [unittest arguments]
"""
import os
import re
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
import makeMissionGuideTest  # noqa: E402
from makeMissionGuideTest import BRUSH_GROUND, HEIGHT, KEY_F11, KEY_T, WIDTH, last_line  # noqa: E402
from programSupport import shard_arguments  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
CTRL = 4
TERRAIN_MENU = 5
# The Terrain menu's items: box and ellipse brush, the soft edge, brush sizes 1 3 9 15 25 (from 50),
# strengths gentle, medium and strong (from 60).
BOX, ELLIPSE, SOFT = 40, 41, 42
SIZES = {1: 50, 3: 51, 9: 52, 15: 53, 25: 54}
GENTLE, MEDIUM, STRONG = 60, 61, 62
# Each press, on its own ground near the windmill (offset from it, in metres): brush, size, soft edge,
# strength, steps held (of 100 ms) and the mouse's drag a step (pixels).
PRESSES = (
    ("gentle soft ellipse", (40, 0), ELLIPSE, 9, True, GENTLE, 50, 0),
    ("gentle hard box", (40, -120), BOX, 15, False, GENTLE, 40, 0),
    ("medium soft large ellipse", (-200, -200), ELLIPSE, 25, True, MEDIUM, 30, 0),
    ("strong soft ellipse", (-320, -80), ELLIPSE, 9, True, STRONG, 20, 0),
    ("strong hard small box", (280, 80), BOX, 3, False, STRONG, 20, 0),
    ("gentle soft ellipse dragged", (-120, -80), ELLIPSE, 15, True, GENTLE, 40, 3),
)
CURSOR = (WIDTH // 2 - 60, HEIGHT - 120)

FIGHTERS = r"""
function fighterList()
{
   %list = "";
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %f = SkirmishRecords.getObject(%i).fighter;
      if (isObject(%f))
         %list = trim(%list SPC %f.getId());
   }
   return %list;
}

// The fighters stood still under the brush: at its centre, midway, and out to its soft edge, each
// where the ground lies lowest at that distance (the raise lifts the ground up to the centre's height).
function placeUnderBrush(%size)
{
   %centre = brushGround();
   $fighters = fighterList();
   %reach = %size * Terrain.squareSize / 2;
   %at = "0.05 0.35 0.55 0.75 0.9";
   for (%i = 0; %i < getWordCount($fighters); %i++)
   {
      %f = getWord($fighters, %i);
      if (%f.getClassName() $= "AIPlayer")
         stopBot(%f);
      %r = getWord(%at, %i) * %reach;
      %xy = "";
      for (%k = 0; %k < 16; %k++)
      {
         %a = (%i * 5 + %k) * 0.3927;
         %try = getWord(%centre, 0) + %r * mCos(%a) SPC getWord(%centre, 1) + %r * mSin(%a);
         if (%xy $= "" || getTerrainHeight(%try) < getTerrainHeight(%xy))
            %xy = %try;
      }
      %f.setTransform(%xy SPC getTerrainHeight(%xy) + 0.1 SPC "0 0 1 0");
      %f.setVelocity("0 0 0");
      %f.groundBefore = getTerrainHeight(%xy);
   }
}

// The bottom of the fighter's box against the ground under its centre, and how far that ground rose.
function reportFighters(%tag)
{
   for (%i = 0; %i < getWordCount($fighters); %i++)
   {
      %f = getWord($fighters, %i);
      %alive = isObject(%f) && %f.getState() !$= "Dead";
      %box = %alive ? %f.getWorldBox() : "0 0 0 0 0 0";
      %centre = VectorScale(VectorAdd(getWords(%box, 0, 2), getWords(%box, 3, 5)), 0.5);
      %ground = getTerrainHeight(%centre);
      echo(%tag @ " fighter " @ %i SPC %alive SPC (%alive ? getWord(%box, 2) - %ground : 0) SPC
           (%alive ? %ground - %f.groundBefore : 0));
   }
   for (%i = 0; %i < SkirmishRecords.getCount(); %i++)
   {
      %record = SkirmishRecords.getObject(%i);
      echo(%tag @ " record " @ %record.deaths SPC %record.kills);
   }
}
"""


def ctrl_key(code, down):
    return struct.pack("<HHIfHHHHBBxx", 0, 24, 0, 1.0 if down else 0.0, demoFlight.KEYBOARD, demoFlight.OBJ_KEY, 0,
                       code, demoFlight.MAKE if down else demoFlight.BREAK, CTRL)


def draw_one_frame_in(f, n):
    """From the next step of the journal `f` on, frames 0, n, 2n... are drawn (the frames are counted
    whether drawn or not: a section drawn one in three draws the same frames after any other); no step
    of its own."""
    f.events.append(demoFlight.console_event("$frameSkip = %d;" % n))


def fighters_journal():
    """The player's presses of PRESSES, each after the fighters were stood under the brush."""
    f = demoFlight.Flight()
    f.console("skirmishBotsFight(false);")
    f.arrive()
    f.observe()
    f.console(BRUSH_GROUND)
    f.console('exec("underBrush.cs");')
    f.events += [demoFlight.key(KEY_F11, True), demoFlight.key(KEY_F11, False)]
    f.wait(3)
    f.events += [ctrl_key(KEY_T, True), ctrl_key(KEY_T, False)]
    f.wait(5)
    for name, (dx, dy), brush, size, soft, strength, steps, drag in PRESSES:
        # One frame in FRAME_SKIP drawn for the camera the press takes.
        draw_one_frame_in(f, makeMissionGuideTest.FRAME_SKIP)
        # Flown to the press's ground (the camera looks at it from above), the brush set from the menu.
        f.console('$at = VectorAdd(getWords(Windmill.getPosition(), 0, 1), "%d %d"); $at = $at SPC getTerrainHeight($at);'
                  '$eye = VectorAdd($at, "24 24 0"); $eye = getWords($eye, 0, 1) SPC getTerrainHeight($eye) + 14;'
                  'ClientGroup.getObject(0).camera.setTransform(missionLookAt($eye, $at, 0.26));' % (dx, dy))
        for item in (brush, SIZES[size], strength):
            f.console('EditorMenuBar.onMenuItemSelect(%d, "Terrain", %d, "");' % (TERRAIN_MENU, item))
        f.console('if (ETerrainEditor.enableSoftBrushes != %d) EditorMenuBar.onMenuItemSelect(%d, "Terrain", %d, "");'
                  % (soft, TERRAIN_MENU, SOFT))
        f.wait(5)
        # The cursor onto the ground in front: first into the top left corner, then there.
        f.events += demoFlight.mouse(-10 * WIDTH, -10 * HEIGHT)
        f.events += demoFlight.mouse(0, CURSOR[1]) + demoFlight.mouse(CURSOR[0], 0)
        f.wait(4)
        f.console('placeUnderBrush(%d);' % size)
        f.wait(10)
        f.events.append(demoFlight.click(True))
        # The held raise goes on by the clock with the ray of its press (or of the drag's moves, from
        # the same camera): the frames of the hold and of the waits after it, which nothing looks at,
        # are drawn one in ten.
        draw_one_frame_in(f, demoFlight.UNSEEN_FRAMES + 1)
        f.wait(steps, turn=(drag, 0))
        f.events.append(demoFlight.click(False))
        f.wait(3)
        f.console('reportFighters("%s");' % name)
        f.wait(10)
        f.console('reportFighters("%s later");' % name)
    f.console("quit();")
    f.wait(5)
    return f


class TerrainBrush(unittest.TestCase):
    def test_the_held_button_raises_gently_and_the_menu_makes_it_stronger(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        f.observe()
        f.console(BRUSH_GROUND)
        f.console('$from = Windmill.getPosition(); ClientGroup.getObject(0).camera.setTransform(missionLookAt('
                  'VectorAdd($from, "24 24 14"), VectorAdd($from, "0 0 5"), 0.26));')
        f.wait(10)
        f.events += [demoFlight.key(KEY_F11, True), demoFlight.key(KEY_F11, False)]
        f.wait(3)
        f.events += [ctrl_key(KEY_T, True), ctrl_key(KEY_T, False)]
        f.wait(5)
        # The cursor on the ground below the windmill: first into the top left corner, then there.
        f.events += demoFlight.mouse(-10 * WIDTH, -10 * HEIGHT)
        f.events += demoFlight.mouse(0, HEIGHT - 120) + demoFlight.mouse(WIDTH // 2 - 60, 0)
        f.wait(4)
        f.console('$brush = getWords(brushGround(), 0, 1); echo("before " @ getTerrainHeight($brush));')
        f.events.append(demoFlight.click(True))
        # As in fighters_journal(): the held raises' frames drawn one in ten, the camera standing still.
        draw_one_frame_in(f, demoFlight.UNSEEN_FRAMES + 1)
        f.wait(30)
        f.events.append(demoFlight.click(False))
        f.wait(3)
        f.console('echo("gentle " @ getTerrainHeight($brush));')
        f.console('EditorMenuBar.onMenuItemSelect(%d, "Terrain", 62, "Strength strong");' % TERRAIN_MENU)
        f.events.append(demoFlight.click(True))
        f.wait(10)
        f.events.append(demoFlight.click(False))
        f.wait(3)
        f.console('echo("strong " @ getTerrainHeight($brush));')
        f.console("quit();")
        f.wait(5)
        # The guide's runner: the same window, drawn as often.
        makeMissionGuideTest.KAVREL = KAVREL
        with tempfile.TemporaryDirectory() as root:
            cwd = demoFlight.game_copy(root, GAME_DIR, CONTENT_DIR)
            code, out = makeMissionGuideTest.run(cwd, ["-fly"], f.data(), "brush")
        self.assertEqual(code, 0, out)
        before, gentle, strong = (float(last_line(out, tag + " ")) for tag in ("before", "gentle", "strong"))
        # Three seconds held: a metre or two a second (a little less at the replay's ten frames a second,
        # between which the editor's 30 ms steps bunch).
        self.assertGreaterEqual(gentle - before, 2.5, out)
        self.assertLessEqual(gentle - before, 6.0, out)
        # One second of the strong brush lifts more than the three gentle ones did.
        self.assertGreater(strong - gentle, gentle - before, out)

    def test_the_held_raise_lifts_every_fighter_on_the_raised_ground_in_every_brush(self):
        f = fighters_journal()
        makeMissionGuideTest.KAVREL = KAVREL
        with tempfile.TemporaryDirectory() as root:
            cwd = demoFlight.game_copy(root, GAME_DIR, CONTENT_DIR)
            with open(os.path.join(cwd, "underBrush.cs"), "w") as script:
                script.write(FIGHTERS)
            code, out = makeMissionGuideTest.run(cwd, ["-fly"], f.data(), "fighters")
        self.assertEqual(code, 0, out)
        self.assertNotRegex(out, r"(?m)fell below the world|fell to death|killed", out[-3000:])
        for name, *_ in PRESSES:
            for tag in (name, name + " later"):
                fighters = re.findall(r"(?m)^%s fighter \d (\d) (\S+) (\S+)$" % re.escape(tag), out)
                records = re.findall(r"(?m)^%s record (\S+) (\S+)$" % re.escape(tag), out)
                self.assertEqual(len(fighters), 5, tag + "\n" + out[-3000:])
                self.assertEqual(len(records), 5, tag)
                for alive, gap, rise in fighters:
                    self.assertEqual(alive, "1", tag + "\n" + out[-3000:])
                    # On the ground, not in it: within a player's contact tolerance of it.
                    self.assertGreater(float(gap), -0.1, tag + "\n" + out[-3000:])
                # No death, no point lost.
                self.assertEqual(records, [("0", "0")] * 5, tag)
            # The ground under the fighter at the centre rose: the press raised it.
            centre = re.search(r"(?m)^%s fighter 0 1 \S+ (\S+)$" % re.escape(name), out)
            self.assertGreater(float(centre.group(1)), 0.5, name)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1] + shard_arguments(TerrainBrush, sys.argv[4:]))
