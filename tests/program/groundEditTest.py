#!/usr/bin/env python3
"""Nothing is left in or under the ground, replayed in the valley from a journal. The terrain editor's
strong raise run on the grid point under the player, a bot, the hovercraft and a health pack sets each
of them on the new ground (its box's bottom at or above the ground under its centre), and they are
still there a few seconds later. A fighter that gets below the world all the same (a bot and the
player put 20 metres under the ground) dies as one who fell: a death, a point off, "fell to death."
to all, and after the respawn time a new fighter on the ground; the round goes on. And the
terraformer's window by mouse in an 800 x 600 window (F11, CTRL T, Terrain > Terraformer...; the height
curve's lower points dragged to the bottom; Apply to terrain) lays a lower ground under the crates
heaped asleep by the test field: every one of them falls onto it.

Usage: groundEditTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
from makeMissionGuideTest import Player  # noqa: E402
from terraformerMasksTest import APPLY, CLOSE, open_terraformer  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
# The terraformer window's height curve in an 800 x 600 window (its pane at 8 28, the curve at 8 300 in
# it): left, top, width, height; its seven points lie (width - 4) / 6 pixels apart.
CURVE = (16, 328, 256, 112)
CURVE_SPACING = (CURVE[2] - 4) // 6

GROUND = r"""
function player()
{
   return ClientGroup.getObject(0).player;
}

// The bottom of the object's box against the ground under it, at the bottom's centre where it is (a
// craft resting on a slope leans with it, and the bottom of its world box would stand in the ground).
function groundGap(%obj)
{
   %box = %obj.getObjectBox();
   %centre = (getWord(%box, 0) + getWord(%box, 3)) / 2 SPC (getWord(%box, 1) + getWord(%box, 4)) / 2 SPC getWord(%box, 2);
   %bottom = MatrixMulPoint(%obj.getTransform(), %centre);
   return getWord(%bottom, 2) - getTerrainHeight(%bottom);
}

// The strong raise run %runs times on the grid point under the object.
function raiseUnder(%obj, %runs)
{
   %p = %obj.getPosition();
   %corner = Terrain.getPosition();
   %gx = mFloor((getWord(%p, 0) - getWord(%corner, 0)) / Terrain.squareSize + 0.5);
   %gy = mFloor((getWord(%p, 1) - getWord(%corner, 1)) / Terrain.squareSize + 0.5);
   ETerrainEditor.processUsesBrush = true;
   ETerrainEditor.setBrushPos(%gx, %gy);
   ETerrainEditor.adjustHeightVal = getWord($Editor::terrainStrengths, 2);
   %before = getTerrainHeight(%p);
   for (%i = 0; %i < %runs; %i++)
      ETerrainEditor.processAction();
   return getTerrainHeight(%p) - %before;
}

function raiseAll()
{
   $lifted = player() SPC PathBot1 SPC ShoreHovercraft SPC SkirmishItems.getObject(0);
   for (%i = 0; %i < 4; %i++)
      echo("raised " @ %i @ " " @ raiseUnder(getWord($lifted, %i), 40));
}

function reportGaps(%tag)
{
   for (%i = 0; %i < 4; %i++)
      echo(%tag @ " " @ %i @ " " @ groundGap(getWord($lifted, %i)));
}

// 20 metres under the ground where it stands.
function sink(%obj)
{
   %p = %obj.getPosition();
   %obj.setTransform(getWords(%p, 0, 1) SPC getTerrainHeight(%p) - 20 SPC "0 0 1 0");
}

function sinkFighters()
{
   $sunkBot = PathBot2.record;
   $sunkPlayer = player().record;
   sink(PathBot2);
   sink(player());
}

// The crates heaped by the test field: each one's gap to the ground under it, and how far the ground
// fell where it lay at the first report.
function reportCrates(%tag)
{
   for (%i = 0; %i < MissionGroup.getCount(); %i++)
   {
      %crate = MissionGroup.getObject(%i);
      if (%crate.getClassName() !$= "RigidShape")
         continue;
      if ($crateLay[%crate] $= "")
      {
         $crateLay[%crate] = %crate.getPosition();
         $crateGround[%crate] = getTerrainHeight($crateLay[%crate]);
      }
      echo(%tag @ " crate " @ groundGap(%crate) SPC $crateGround[%crate] - getTerrainHeight($crateLay[%crate]));
   }
}

function reportRecord(%tag, %record)
{
   %f = %record.fighter;
   %alive = isObject(%f) && %f.getState() !$= "Dead";
   echo(%tag @ " deaths " @ %record.deaths @ " kills " @ %record.kills @ " alive " @ %alive @ " gap " @
        (%alive ? groundGap(%f) : 0));
}
"""


def draw_one_frame_in(f, n):
    """From the next step of the journal `f` on, frames 0, n, 2n... are drawn; no step of its own."""
    f.events.append(demoFlight.console_event("$frameSkip = %d;" % n))


class GroundEdit(unittest.TestCase):
    def test_a_raise_lifts_what_stood_there_and_a_fighter_below_the_world_dies(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        f.console('exec("ground.cs");')
        f.console("openTerrainEditor(); raiseAll(); closeTerrainEditor();")
        f.console('reportGaps("lifted");')
        f.wait(30)
        f.console('reportGaps("later");')
        f.console("sinkFighters();")
        f.wait(20)
        f.console('reportRecord("bot dead", $sunkBot); reportRecord("player dead", $sunkPlayer);')
        f.wait(40)
        f.console('reportRecord("bot back", $sunkBot); reportRecord("player back", $sunkPlayer);')
        f.console("quit();")
        f.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES, files={"ground.cs": GROUND})
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        raised = [float(v) for v in re.findall(r"(?m)^raised \d (\S+)$", out)]
        self.assertEqual(len(raised), 4, out)
        for rise in raised:
            # Well past a fighter's height: without the lift each would stand deep in the hill.
            self.assertGreater(rise, 3.0, out)
        # Settled since, a hull may lean into the slope by its contact tolerance, no more.
        for tag, least in (("lifted", -0.1), ("later", -0.25)):
            gaps = [float(v) for v in re.findall(r"(?m)^%s \d (\S+)$" % tag, out)]
            self.assertEqual(len(gaps), 4, out)
            for gap in gaps:
                self.assertGreater(gap, least, tag + "\n" + out)
        for who in ("bot", "player"):
            dead = re.search(r"(?m)^%s dead deaths (\S+) kills (\S+) alive (\d)" % who, out)
            back = re.search(r"(?m)^%s back deaths (\S+) kills (\S+) alive (\d) gap (\S+)$" % who, out)
            self.assertTrue(dead and back, out)
            # One death by its own hand: a point off, as a fall costs.
            self.assertEqual((int(dead.group(1)), int(dead.group(2)), dead.group(3)), (1, -1, "0"), who + "\n" + out)
            self.assertEqual((int(back.group(1)), back.group(3)), (1, "1"), who + "\n" + out)
            self.assertGreater(float(back.group(4)), -0.1, who + "\n" + out)
        # Told to everyone: the client's chat shows both.
        self.assertEqual(len(re.findall(r"(?m)^Chat: (Moss|Player 1) fell to death\.$", out)), 2, out)

    def test_the_terraformers_lower_ground_drops_the_crates_asleep_on_the_old_one(self):
        p = Player()
        f = p.f
        # Nothing but the edit comes near the crates: the turret holds, the bots neither fight nor walk.
        p.console("package holdTurret { function turretTimer() {} }; activatePackage(holdTurret); "
                  "skirmishBotsFight(false);")
        f.arrive()
        f.observe()
        p.console('for ($i = 0; $i < 4; $i++) if (isObject("PathBot" @ $i)) ("PathBot" @ $i).delete();')
        p.console('exec("ground.cs");')
        # The heap settles and sleeps: its crates rest on the ground or on each other.
        f.wait(120)
        p.console('reportCrates("heaped");')
        # One frame in three drawn for the window's clicks, the same frames as when every wait drew
        # them too (the frames are counted whether drawn or not).
        draw_one_frame_in(f, 3)
        open_terraformer(p)
        # The height curve's second to fourth points (of seven, 42 pixels apart) dragged to the bottom:
        # the lower half of the heights comes out lower, down to the terrain's least height.
        for point in (1, 2, 3):
            p.point(CURVE[0] + CURVE_SPACING * point, CURVE[1] + CURVE[3] // 2)
            f.events.append(demoFlight.click(True))
            f.wait(1)
            f.events += demoFlight.mouse(0, CURVE[3])
            f.wait(1)
            p.at = (p.at[0], p.at[1] + CURVE[3])
            f.events.append(demoFlight.click(False))
            f.wait(3)
        p.console('echo("curve " @ TerraformerCurve.getValue());')
        p.click(*APPLY, steps=5)
        p.click(*CLOSE)
        draw_one_frame_in(f, demoFlight.UNSEEN_FRAMES + 1)
        # Time to fall the height of the old hill and come to a stop.
        f.wait(100)
        p.console('reportCrates("applied");')
        p.console("quit();")
        f.wait(5)
        # The frames of the waits for the crates, which nothing looks at, are not drawn.
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), size=(800, 600),
                                                frame_skip=demoFlight.UNSEEN_FRAMES, files={"ground.cs": GROUND})
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertIn("terraformer open 1", out)
        self.assertRegex(out, r"(?m)^curve 0\.00000 0\.00000 0\.00000 0\.00000 0\.66667 0\.83333 1\.00000 ?$")
        crates = {tag: [tuple(map(float, found)) for found in
                        re.findall(r"(?m)^%s crate (\S+) (\S+)$" % tag, out)] for tag in ("heaped", "applied")}
        for tag in crates:
            self.assertEqual(len(crates[tag]), 10, out)
        # On the ground, or on a crate (a side of 1) lying on it, tilted a little: under 2 metres up.
        for gap, _ in crates["heaped"]:
            self.assertLess(gap, 2.0, out)
        for gap, fell in crates["applied"]:
            # The ground fell from under each one, by more than a heap's height ...
            self.assertGreater(fell, 5.0, out)
            # ... and each lies on the new ground again, not up where it slept.
            self.assertGreater(gap, -0.25, out)
            self.assertLess(gap, 2.0, out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
