#!/usr/bin/env python3
"""The valley's scattered rocks and bushes stay on the ground when the ground changes, replayed from a
journal: the terraformer's heightfield laid onto the terrain (`terraformerApply();`) and the terrain editor's raise
run on the squares under a rock. Each rock is dropped onto the ground with the replicator's OffsetZ (a
metre into it), so its place is the ground's height there plus OffsetZ, on the server (whose copies
collide) and on the client (whose copies are drawn); each bush (a client's foliage sprite) likewise.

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
// The client's own copy of a replicator.
function clientCopy(%object)
{
   return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%object));
}

// How far the rock furthest from its place stands off it: its height against the ground's there
// plus OffsetZ. With the number of rocks.
function rockGap(%rep)
{
   %worst = 0;
   for (%i = 0; %i < %rep.getCopyCount(); %i++)
   {
      %p = %rep.getCopy(%i).getPosition();
      %d = mAbs(getWord(%p, 2) - (getTerrainHeight(%p) + %rep.OffsetZ));
      if (%d > %worst)
         %worst = %d;
   }
   return %rep.getCopyCount() SPC %worst;
}

function reportRocks(%tag)
{
   echo(%tag @ " server " @ rockGap(SlopeRocks) @ " client " @ rockGap(clientCopy(SlopeRocks)));
   echo(%tag @ " bushes " @ spriteGap(clientCopy(ValleyBushes)));
}

// The same for a foliage replicator's sprites (the client's alone: the server has none).
function spriteGap(%rep)
{
   %worst = 0;
   for (%i = 0; %i < %rep.getSpriteCount(); %i++)
   {
      %p = %rep.getSpritePosition(%i);
      %d = mAbs(getWord(%p, 2) - (getTerrainHeight(%p) + %rep.OffsetZ));
      if (%d > %worst)
         %worst = %d;
   }
   return %rep.getSpriteCount() SPC %worst;
}

// The terrain editor's raise, strong, run on the grid point under the server's first rock.
function raiseUnderRock()
{
   %p = SlopeRocks.getCopy(0).getPosition();
   %corner = Terrain.getPosition();
   %gx = mFloor((getWord(%p, 0) - getWord(%corner, 0)) / Terrain.squareSize + 0.5);
   %gy = mFloor((getWord(%p, 1) - getWord(%corner, 1)) / Terrain.squareSize + 0.5);
   ETerrainEditor.processUsesBrush = true;
   ETerrainEditor.setBrushPos(%gx, %gy);
   ETerrainEditor.adjustHeightVal = getWord($Editor::terrainStrengths, 2);
   $rockBefore = getWord(%p, 2);
   for (%i = 0; %i < 20; %i++)
      ETerrainEditor.processAction();
   echo("raised rock " @ (getWord(SlopeRocks.getCopy(0).getPosition(), 2) - $rockBefore));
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
        found = {tag: (int(sn), float(sg), int(cn), float(cg)) for tag, sn, sg, cn, cg in re.findall(
            r"(?m)^(placed|terraformed|brushed) server (\d+) (\S+) client (\d+) (\S+)$", out)}
        self.assertEqual(sorted(found), ["brushed", "placed", "terraformed"], out)
        for tag, (server_count, server_gap, client_count, client_gap) in found.items():
            self.assertGreater(server_count, 40, tag + "\n" + out)
            self.assertGreater(client_count, 40, tag + "\n" + out)
            # On the ground (its height is held in 1/32 steps).
            self.assertLess(server_gap, 0.05, tag + "\n" + out)
            self.assertLess(client_gap, 0.05, tag + "\n" + out)
        bushes = {tag: (int(n), float(g)) for tag, n, g in re.findall(
            r"(?m)^(placed|terraformed|brushed) bushes (\d+) (\S+)$", out)}
        self.assertEqual(sorted(bushes), ["brushed", "placed", "terraformed"], out)
        for tag, (count, gap) in bushes.items():
            self.assertGreater(count, 40, tag + "\n" + out)
            self.assertLess(gap, 0.05, tag + "\n" + out)
        # The brush did lift the rock's ground.
        self.assertGreater(float(re.search(r"(?m)^raised rock (\S+)$", out).group(1)), 1.0, out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
