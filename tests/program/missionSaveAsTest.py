#!/usr/bin/env python3
"""The mission editor on a running game, end to end with two processes: a host opens the editor with
F11, moves the windmill, raises the ground in Terrain mode and saves the mission under a new name from
the Editor menu's "Save mission as..."; names that would leave missions/ are refused. A fresh process
started with -mission and the new name loads it and plays it with the edits in place.

Usage: missionSaveAsTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_F11 = 97

# Inside the 9 x 9 brush round grid (128, 128), world (0, 0), and one point past its rim.
POINTS = ["0 0", "8 0", "0 -16", "40 0"]


def echo_heights(label):
    return 'echo("%s" %s);' % (label, " ".join('SPC getTerrainHeight("%s")' % p for p in POINTS))


ECHO_WINDMILL = 'echo("windmill " @ Windmill.getPosition());'


def run(cwd, args, flight, name):
    """kavrel in `cwd` with `args` (as on its command line) replaying `flight`, drawing one frame in
    ten (no check looks at a picture); its output."""
    with open(os.path.join(cwd, name + ".jrn"), "wb") as f:
        f.write(flight.data())
    argv = "".join('$Game::argv%d = "%s";\n' % (i + 1, a) for i, a in enumerate(args))
    with open(os.path.join(cwd, name + ".cs"), "w") as f:
        f.write('$pref::Video::resolution = "480 360 32";\n$Game::argc = %d;\n%s' % (len(args) + 1, argv) +
                'exec("main.cs");\n$frameSkip = %d;\nplayJournal("%s.jrn");\n' % (demoFlight.UNSEEN_FRAMES + 1, name))
    result = subprocess.run([KAVREL, name + ".cs"], cwd=cwd, capture_output=True, text=True, timeout=600,
                            env=demoFlight.offscreen_environment())
    out = result.stdout + result.stderr
    return result.returncode, out


def last_line(out, prefix):
    lines = [line for line in out.splitlines() if line.startswith(prefix)]
    return lines[-1][len(prefix):] if lines else None


def numbers(text):
    return [float(w) for w in text.split()]


class MissionSaveAs(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.cwd = demoFlight.game_copy(self.root.name, GAME_DIR, CONTENT_DIR)

    def tearDown(self):
        self.root.cleanup()

    def test_edit_save_as_and_play_in_a_fresh_process(self):
        f = demoFlight.Flight()
        f.arrive()
        f.events += [demoFlight.key(KEY_F11, True), demoFlight.key(KEY_F11, False)]
        f.wait(2)
        f.console('echo("tools " @ EditorToolsDlg.isAwake() SPC WorldEditorDlg.isAwake());')
        # The world editor moves the windmill to the camera.
        for line in [
            ECHO_WINDMILL,
            "EWorldEditor.selectObject(Windmill); EWorldEditor.addUndoState();",
            'EWorldEditor.dropType = "atCamera"; EWorldEditor.dropSelection();',
            ECHO_WINDMILL,
            echo_heights("ground"),
            # Terrain mode raises the ground round the valley's centre.
            'EditorMenuBar.onMenuItemSelect(4, "Mode", 2, "Terrain editor");',
            'EditorMenuBar.onMenuItemSelect(5, "Terrain", 10, "Raise");',
            'EditorMenuBar.onMenuItemSelect(5, "Terrain", 52, "Brush size 9");',
            # The editor's own strength is gentle: six runs of the strong one make a clear rise.
            'EditorMenuBar.onMenuItemSelect(5, "Terrain", 62, "Strength strong");',
            "ETerrainEditor.processUsesBrush = true; ETerrainEditor.setBrushPos(128, 128);",
            "for ($i = 0; $i < 6; $i++) ETerrainEditor.processAction();",
            echo_heights("raised"),
            # Save as, from the menu's dialog: names that are not plain words are refused there.
            'EditorMenuBar.onMenuItemSelect(3, "Editor", 7, "Save mission as...");',
            'echo("dialog " @ SaveMissionAsDlg.isAwake() SPC SaveMissionAsName.getValue());',
            # Drawn over the editor's tools, as the inspector's file dialog is.
            'echo("on top " @ (Canvas.getObject(Canvas.getCount() - 1) == SaveMissionAsDlg.getId()));',
            'getLoadFilename("*.mis", "echo", ""); echo("file dialog on top " @ '
            '(Canvas.getObject(Canvas.getCount() - 1) == FileDlg.getId())); Canvas.popDialog(FileDlg);',
        ]:
            f.console(line)
        # The last: the mission it was made from stays as it is.
        refused = ["../escaped", "sub/dir", "dotted.name", "back\\\\slash", "", "x" * 65, "valley"]
        for name in refused:
            f.console('SaveMissionAsName.setValue("%s"); SaveMissionAsDlg.ok();'
                      'echo("after refusal " @ SaveMissionAsDlg.isAwake());' % name)
        f.console('SaveMissionAsName.setValue("hilltop"); SaveMissionAsDlg.ok();'
                  'echo("after save " @ SaveMissionAsDlg.isAwake());')
        f.wait(3)
        f.console("quit();")
        f.wait(5)
        code, out = run(self.cwd, ["-host", "-port", "0"], f, "edit")
        self.assertEqual(code, 0, out)
        self.assertIn("Hosting on port ", out)
        self.assertEqual(last_line(out, "tools "), "1 1", out)
        self.assertEqual(last_line(out, "dialog "), "1 valley_edit", out)
        self.assertEqual(last_line(out, "on top "), "1", out)
        self.assertEqual(last_line(out, "file dialog on top "), "1", out)
        windmills = [numbers(line[len("windmill "):]) for line in out.splitlines() if line.startswith("windmill ")]
        self.assertEqual(len(windmills), 2, out)
        start, moved = windmills
        self.assertGreater(sum((a - b) ** 2 for a, b in zip(start, moved)) ** 0.5, 1.0, out)
        ground, raised = numbers(last_line(out, "ground ")), numbers(last_line(out, "raised "))
        for g, r in zip(ground[:3], raised[:3]):
            self.assertGreater(r, g + 1.0, out)
        self.assertAlmostEqual(raised[3], ground[3], places=3, msg=out)

        # Each refused name: an error, the dialog still open, nothing written anywhere.
        self.assertEqual(out.count("after refusal 1"), len(refused), out)
        self.assertEqual(out.count("Save mission as: "), len(refused), out)
        self.assertIn("after save 0", out)
        self.assertIn("Terrain saved to missions/hilltop.ter", out)
        self.assertIn("Mission saved to missions/hilltop.mis", out)
        self.assertFalse(os.path.exists(os.path.join(self.root.name, "escaped.mis")))
        self.assertEqual(sorted(n for n in os.listdir(os.path.join(self.cwd, "missions")) if n.endswith(".mis")),
                         ["hilltop.mis", "valley.mis"])
        with open(os.path.join(self.cwd, "missions", "hilltop.mis")) as saved:
            text = saved.read()
        # The original's datablocks and rules, then the edited objects; none of what the game made.
        self.assertIn('exec("missions/valley.mis");', text.splitlines()[:5])
        self.assertIn("hilltop.ter", text)
        self.assertIn("new StaticShape(Windmill)", text)
        # Ends by running the original's own step for its objects once they are made (the rain's
        # strength, the lamp carried with the box).
        self.assertEqual(text.splitlines()[-1].strip(), "missionObjectsPlaced();")
        for made in ("new Player(", "new AIPlayer(", "new Projectile(", "new AIPathNodeGraph("):
            self.assertNotIn(made, text)
        with open(os.path.join(GAME_DIR, "missions", "valley.mis")) as original, \
                open(os.path.join(self.cwd, "missions", "valley.mis")) as kept:
            self.assertEqual(original.read(), kept.read())

        # A fresh process plays the saved mission: the windmill where it was moved, the ground raised,
        # and the player walks.
        g = demoFlight.Flight()
        g.arrive()
        g.console(ECHO_WINDMILL + echo_heights("heights"))
        g.console('$walk = ServerConnection.getControlObject(); echo("control " @ $walk.getClassName() SPC $walk.getDataBlock().getName());'
                  "$from = $walk.getPosition(); $lakeFrom = LakeCar.getPosition();")
        g.hold([demoFlight.KEY_W], 20)
        g.console('echo("walked " @ VectorDist($from, $walk.getPosition()));')
        # What no field keeps is made again with each object: the turret's gun, and the lake's racer
        # on its laps.
        g.console('echo("turret gun " @ Turret.getMountedImage(0).getName());'
                  'echo("racer " @ VectorDist($lakeFrom, LakeCar.getPosition()) SPC LakeCar.getMoveDestination());')
        # The fighters live in the skirmish's group: none came back from the saved file, and the
        # skirmish has its four bots and the player.
        g.console('$fighters = 0; for ($i = 0; $i < MissionGroup.getCount(); $i++) {'
                  ' $c = MissionGroup.getObject($i).getClassName(); $fighters += $c $= "AIPlayer" || $c $= "Player"; }'
                  ' echo("made " @ $fighters SPC isSkirmish() SPC SkirmishRecords.getCount());')
        # Saved again, the copy still starts from the original.
        g.console('editorSaveMissionAs("hilltop2");')
        g.console("quit();")
        g.wait(5)
        code, again = run(self.cwd, ["-fly", "-mission", "hilltop"], g, "play")
        self.assertEqual(code, 0, again)
        self.assertIn("Mission hilltop loaded", again)
        for a, b in zip(numbers(last_line(again, "windmill ")), moved):
            self.assertAlmostEqual(a, b, places=2, msg=again)
        for a, b in zip(numbers(last_line(again, "heights ")), raised):
            self.assertAlmostEqual(a, b, places=3, msg=again)
        self.assertEqual(last_line(again, "control "), "Player DemoPlayer", again)
        self.assertGreater(float(last_line(again, "walked ")), 1.0, again)
        self.assertEqual(last_line(again, "turret gun "), "TurretGun", again)
        racer = numbers(last_line(again, "racer "))
        self.assertGreater(racer[0], 1.0, again)
        self.assertNotEqual(racer[1:], [0.0, 0.0, 0.0], again)
        self.assertEqual(last_line(again, "made "), "0 1 5", again)
        with open(os.path.join(self.cwd, "missions", "hilltop2.mis")) as saved:
            self.assertIn('exec("missions/valley.mis");', saved.read().splitlines()[:5])


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1])
