#!/usr/bin/env python3
"""The world editor in the demo: F11's tools open it over the valley; the windmill is selected,
moved, the move undone, moved again and the mission saved to a copy beside the original, which
stays as it was. A picture of the editor's view is kept for a look.

Usage: worldEditorDemoTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None


class WorldEditorDemo(unittest.TestCase):
    def test_select_move_undo_and_save_a_copy(self):
        f = demoFlight.Flight()
        f.arrive()  # the mission's datablocks and ghosts arrive
        for line in [
            "toggleEditManager(1);",
            'echo("editor open " @ isObject(EWorldEditor) @ " " @ EWorldEditor.isAwake());',
            "EWorldEditor.selectObject(Windmill);",
            'echo("selected " @ EWorldEditor.getSelectionSize() @ " " @ (EWorldEditor.getSelectedObject(0) == Windmill.getId()));',
            "$start = Windmill.getPosition();",
            "EWorldEditor.addUndoState();",
            'EWorldEditor.dropType = "belowCamera"; EWorldEditor.dropSelection();',
            'echo("moved " @ (VectorDist($start, Windmill.getPosition()) > 1));',
            "EWorldEditor.undo();",
            'echo("undone " @ (VectorDist($start, Windmill.getPosition()) < 0.01));',
            "EWorldEditor.addUndoState();",
            'EWorldEditor.dropType = "atCamera"; EWorldEditor.dropSelection();',
            "$moved = Windmill.getPosition();",
            'screenShot("screenshots/worldEditor.png", "PNG");',
            "editorSaveMissionCopy();",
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
            self.assertIn("editor open 1 1", out)
            self.assertIn("selected 1 1", out)
            self.assertIn("moved 1", out)
            self.assertIn("undone 1", out)
            self.assertIn("Mission saved to missions/valley_edit.mis", out)
            with open(os.path.join(cwd, "missions", "valley_edit.mis")) as copy:
                text = copy.read()
            self.assertIn("Windmill", text)
            with open(os.path.join(GAME_DIR, "missions", "valley.mis")) as original, \
                    open(os.path.join(cwd, "missions", "valley.mis")) as kept:
                self.assertEqual(original.read(), kept.read())
            self.assertTrue(os.path.exists(os.path.join(cwd, "screenshots", "worldEditor.png")))
        finally:
            if holder:
                holder.cleanup()


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
