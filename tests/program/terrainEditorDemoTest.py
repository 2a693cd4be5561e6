#!/usr/bin/env python3
"""The terrain editor in the demo: openTerrainEditor() attaches it to the valley's terrain; a brush
run raises the ground, undo lowers it back exactly, a mirror and its undo leave the terrain as it
was; the raised terrain is saved beside the mission and the squares under the building are made
empty. A picture of the editor's view is kept for a look.

Usage: terrainEditorDemoTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None


class TerrainEditorDemo(unittest.TestCase):
    def test_raise_undo_and_mirror(self):
        f = demoFlight.Flight()
        f.arrive()  # the mission's datablocks and ghosts arrive
        for line in [
            "openTerrainEditor();",
            'echo("terrain editor " @ isObject(ETerrainEditor) @ " " @ ETerrainEditor.isAwake() @ " " @ ETerrainEditor.getCurrentAction());',
            "ETerrainEditor.processUsesBrush = true; ETerrainEditor.setBrushPos(128, 128);",
            # The strong strength of the Terrain menu: the editor's own gentle one lifts little in three runs.
            "ETerrainEditor.adjustHeightVal = getWord($Editor::terrainStrengths, 2);",
            "$h0 = getTerrainHeight(\"0 0\");",
            "for ($i = 0; $i < 3; $i++) ETerrainEditor.processAction();",
            'echo("raised " @ (getTerrainHeight("0 0") > $h0 + 0.5));',
            "for ($i = 0; $i < 3; $i++) ETerrainEditor.undo();",
            'echo("restored " @ (mAbs(getTerrainHeight("0 0") - $h0) < 0.001));',
            # Mirror 0 copies grid row 255 - y onto row y: grid (10, 10) takes (10, 245)'s height.
            "$sq = Terrain.squareSize; $dst = (10 - 128) * $sq SPC (10 - 128) * $sq;",
            "$src = (10 - 128) * $sq SPC (245 - 128) * $sq; $m0 = getTerrainHeight($dst);",
            'echo("mirror differs " @ (mAbs($m0 - getTerrainHeight($src)) > 0.5));',
            "ETerrainEditor.mirrorTerrain(0);",
            'echo("mirrored " @ (mAbs(getTerrainHeight($dst) - getTerrainHeight($src)) < 0.001));',
            "ETerrainEditor.undo();",
            'echo("mirror undone " @ (mAbs(getTerrainHeight($dst) - $m0) < 0.001));',
            "ETerrainEditor.processAction();",
            "terrainEditorSave();",
            'echo("marking");',
            "ETerrainEditor.markEmptySquares();",
            'echo("marked");',
            'screenShot("screenshots/terrainEditor.png", "PNG");',
        ]:
            f.console(line)
        f.wait(5)
        f.console("quit();")
        f.wait(5)
        keep = os.environ.get("KAVREL_KEEP_EDITOR_DEMO")
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), keep=keep)
        try:
            out = result.stdout + result.stderr
            self.assertEqual(result.returncode, 0, out)
            self.assertIn("terrain editor 1 1 raiseHeight", out)
            self.assertIn("raised 1", out)
            self.assertIn("restored 1", out)
            self.assertIn("mirror undone 1", out)
            self.assertIn("mirror differs 1", out)
            self.assertIn("mirrored 1", out)
            self.assertTrue(os.path.exists(os.path.join(cwd, "screenshots", "terrainEditor.png")))
            self.assertIn("Terrain saved to missions/valley_edit.ter", out)
            self.assertTrue(os.path.exists(os.path.join(cwd, "missions", "valley_edit.ter")))
            # The squares under the demo building are printed as they are made empty.
            marked = out.split("marking", 1)[1].split("marked", 1)[0].split()
            self.assertGreater(len(marked), 0, out)
            self.assertTrue(all(word.isdigit() for word in marked), marked[:20])
        finally:
            if holder:
                holder.cleanup()


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
