#!/usr/bin/env python3
"""The valley's scattered rocks stay on the ground when the ground changes, replayed from a journal: the
terraformer's heightfield laid onto the terrain (`terraformerApply();`) and the terrain editor's raise run
on the squares under a rock. Each rock is dropped onto the ground with the replicator's OffsetZ (a metre
into it), so its place is the ground's height there plus OffsetZ; the server's copies (which collide) are
found by a container search. The clients' copies and foliage sprites follow the same calls (their C++
tests beside the replicators).

Usage: replicatedRocksTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None

ROCKS = r"""
// The server's rocks: the replicated copies within reach of the replicator's ring.
function rockSearch()
{
   %reach = SlopeRocks.OuterRadiusX + SlopeRocks.OuterRadiusY + 1000;
   initContainerRadiusSearch(SlopeRocks.getPosition(), %reach, $TypeMasks::StaticTSObjectType);
}

function nextRock()
{
   while ((%rock = containerSearchNext()) != 0)
      if (%rock.getClassName() $= "fxShapeReplicatedStatic")
         return %rock;
   return 0;
}

// How far the rock furthest from its place stands off it: its height against the ground's there
// plus OffsetZ. With the number of rocks.
function rockGap()
{
   %worst = 0;
   %count = 0;
   rockSearch();
   while ((%rock = nextRock()) != 0)
   {
      %p = %rock.getPosition();
      %d = mAbs(getWord(%p, 2) - (getTerrainHeight(%p) + SlopeRocks.OffsetZ));
      if (%d > %worst)
         %worst = %d;
      %count++;
   }
   return %count SPC %worst;
}

function reportRocks(%tag)
{
   echo(%tag @ " server " @ rockGap());
}

// The terrain editor's raise, strong, run on the grid point under one of the server's rocks.
function raiseUnderRock()
{
   rockSearch();
   %rock = nextRock();
   %p = %rock.getPosition();
   %corner = Terrain.getPosition();
   %gx = mFloor((getWord(%p, 0) - getWord(%corner, 0)) / Terrain.squareSize + 0.5);
   %gy = mFloor((getWord(%p, 1) - getWord(%corner, 1)) / Terrain.squareSize + 0.5);
   ETerrainEditor.processUsesBrush = true;
   ETerrainEditor.setBrushPos(%gx, %gy);
   ETerrainEditor.adjustHeightVal = getWord($Editor::terrainStrengths, 2);
   $rockBefore = getWord(%p, 2);
   for (%i = 0; %i < 20; %i++)
      ETerrainEditor.processAction();
   echo("raised rock " @ (getWord(%rock.getPosition(), 2) - $rockBefore));
}
"""


class ReplicatedRocks(unittest.TestCase):
    def test_rocks_follow_the_terraformer_and_the_terrain_brush(self):
        f = demoFlight.Flight()
        f.console("skirmishBotsFight(false);")
        f.arrive()
        f.console('exec("rocks.cs");')
        f.console('reportRocks("placed");')
        f.console("openTerraformer(); terraformerApply(); closeTerraformer();")
        f.wait(5)
        f.console('reportRocks("terraformed");')
        f.console("openTerrainEditor(); raiseUnderRock(); closeTerrainEditor();")
        f.wait(5)
        f.console('reportRocks("brushed");')
        f.console("quit();")
        f.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES, files={"rocks.cs": ROCKS})
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        found = {tag: (int(n), float(g)) for tag, n, g in re.findall(
            r"(?m)^(placed|terraformed|brushed) server (\d+) (\S+)$", out)}
        self.assertEqual(sorted(found), ["brushed", "placed", "terraformed"], out)
        for tag, (count, gap) in found.items():
            self.assertGreater(count, 40, tag + "\n" + out)
            # On the ground (its height is held in 1/32 steps).
            self.assertLess(gap, 0.05, tag + "\n" + out)
        # The brush did lift the rock's ground.
        self.assertGreater(float(re.search(r"(?m)^raised rock (\S+)$", out).group(1)), 1.0, out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
