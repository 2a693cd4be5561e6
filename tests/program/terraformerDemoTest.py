#!/usr/bin/env python3
"""The demo's terraformer window in the running program: it builds a heightfield, shows it in the
preview, writes the raw height file (never over a script or the preferences) and lays the heightfield and its materials onto a terrain.

Usage: terraformerDemoTest.py <path to kavrel> <game folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# Mesa draws on the program's own thread: see tests/program/programSupport.py.
os.environ.setdefault("LP_NUM_THREADS", "0")

KAVREL = None
GAME = None

SCRIPT = r"""
createCanvas("terraformer");
new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
new GuiControlProfile(EditorToolsProfile) { modal = false; };
new GuiControl(Screen) { extent = "640 480"; };
Canvas.setContent(Screen);
exec("ui/terraformer.cs");
echo("apply without terrain " @ terraformerApply());
makeTestTerrain("terrains/flat", "sand", "grass", "rock", "snow");
new TerrainBlock(Terrain) { terrainFile = "terrains/flat.ter"; squareSize = 8; };
openTerraformer();
echo("dialog awake " @ TerraformerDlg.isAwake() @ " curve " @ TerraformerCurve.getValue());
echo("saved " @ DemoTerraformer.saveHeightField(3, "out/heights.raw"));
echo("over scripts " @ DemoTerraformer.saveGreyscale(3, "ui/terraformer.cs") @
     DemoTerraformer.saveHeightField(3, "prefs.cs"));
echo("apply " @ terraformerApply());
%low = 1000;
%high = -1000;
for (%y = 4; %y < 2048; %y += 64)
   for (%x = 4; %x < 2048; %x += 64)
   {
      %h = getTerrainHeight(%x SPC %y);
      if (%h < %low) %low = %h;
      if (%h > %high) %high = %h;
   }
echo("heights " @ (%low >= 19.9 && %high <= 200.1 && %high - %low > 20));
closeTerraformer();
quit();
"""


class TerraformerDemo(unittest.TestCase):
    def test_window_builds_previews_saves_and_applies(self):
        with tempfile.TemporaryDirectory() as cwd:
            os.makedirs(os.path.join(cwd, "ui"))
            shutil.copy(os.path.join(GAME, "ui", "terraformer.cs"), os.path.join(cwd, "ui"))
            with open(os.path.join(cwd, "play.cs"), "w") as f:
                f.write(SCRIPT)
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true",
                       ALSOFT_DRIVERS="null")
            env.pop("DISPLAY", None)
            result = subprocess.run([KAVREL, "play.cs"], cwd=cwd, capture_output=True, text=True, timeout=240,
                                    env=env)
            out = result.stdout + result.stderr
            self.assertEqual(result.returncode, 0, out)
            self.assertIn("apply without terrain 0", out)
            self.assertIn("dialog awake 1 curve 0.00000 0.16667 0.33333 0.50000 0.66667 0.83333 1.00000 ", out)
            self.assertIn("saved 1", out)
            # Never over a script the next start runs, nor the preferences.
            self.assertIn("over scripts 00", out)
            with open(os.path.join(GAME, "ui", "terraformer.cs"), "rb") as game, \
                    open(os.path.join(cwd, "ui", "terraformer.cs"), "rb") as kept:
                self.assertEqual(kept.read(), game.read())
            self.assertFalse(os.path.exists(os.path.join(cwd, "prefs.cs")))
            self.assertIn("apply 1", out)
            self.assertIn("heights 1", out)
            self.assertEqual(os.path.getsize(os.path.join(cwd, "out", "heights.raw")), 131072)


if __name__ == "__main__":
    KAVREL = os.path.abspath(sys.argv.pop(1))
    GAME = os.path.abspath(sys.argv.pop(1))
    unittest.main()
