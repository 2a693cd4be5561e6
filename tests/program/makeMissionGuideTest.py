#!/usr/bin/env python3
"""The README's "make a mission" guide, done as a player does it, with keys and the mouse in an 800 x
600 window: F11; a click selects the windmill and a drag moves it, nothing of it left behind; CTRL T;
the left button held on the ground raises a hill under the brush (the play HUD hidden under the
terrain editor); Editor > Save mission as..., "hilltop" typed, Save. A fresh `-fly -mission hilltop`
process plays it with the hill and the moved windmill. On the way the terraformer's Close button and
Escape close it, Escape does not leave the game, and leaving it takes the editors along.

Only the camera is placed from the console (where the guide's player would have flown it): looking
at the windmill from the lake's side, so that the windmill stands at the picture's centre.

Usage: makeMissionGuideTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WIDTH, HEIGHT = 800, 600
KEY_F11, KEY_T, KEY_A, CTRL = 97, 52, 33, 4
# Drawn one frame in FRAME_SKIP: the editors take their camera from the last drawn frame, and every
# press below comes after the camera has stood still for longer than that.
FRAME_SKIP = 3

# The menu bar's "Editor" title and its "Save mission as..." item (the fifth), the dialog's Save
# button (its window is centred) and the terraformer's Close button, in window pixels.
EDITOR_MENU = (125, 9)
SAVE_AS_ITEM = (170, 91)
SAVE_BUTTON = ((WIDTH - 320) // 2 + 180, (HEIGHT - 110) // 2 + 89)
TERRAFORMER_CLOSE = (8 + 204 + 30, 28 + 4 + 11)
# Points of the play HUD's server bar and line of keys outside the editor's menu bar and panels.
SERVER_BAR = (400, 30)
HELP_LINE = (400, 57)

# Where the windmill stood, for what is left there after the move: every mission object with a
# place within 5 m of it (seen from above), but the ones that span the whole mission.
LEFT_BEHIND = (
    'function spansMission(%o) { switch$ (%o.getClassName()) { case "TerrainBlock" or "Sky" or "Sun" or'
    ' "MissionArea" or "WaterBlock" or "Precipitation" or "Lightning" or "fxSunLight" or "fxFoliageReplicator"'
    ' or "fxShapeReplicator" or "SimGroup" or "Path" or "AIPathNodeGraph": return true; } return false; }',
    'function leftBehind(%at) { %names = ""; for (%i = 0; %i < MissionGroup.getCount(); %i++) {'
    ' %o = MissionGroup.getObject(%i); if (!spansMission(%o) && %o.isMethod("getPosition") &&'
    ' VectorDist(getWords(%o.getPosition(), 0, 1) SPC 0, getWords(%at, 0, 1) SPC 0) < 5)'
    ' %names = %names SPC (%o.getName() $= "" ? %o.getClassName() : %o.getName()); } return trim(%names); }')
# The brush's grid point in the world (grid point 0 0 is the block's corner) and the ground's height
# there.
BRUSH_GROUND = ('function brushGround() { %g = ETerrainEditor.getBrushPos(); %corner = Terrain.getPosition();'
                ' %xy = getWord(%corner, 0) + getWord(%g, 0) * Terrain.squareSize SPC'
                ' getWord(%corner, 1) + getWord(%g, 1) * Terrain.squareSize; return %xy SPC getTerrainHeight(%xy); }')


def ctrl_key(code, down):
    return struct.pack("<HHIfHHHHBBxx", 0, 24, 0, 1.0 if down else 0.0, demoFlight.KEYBOARD, demoFlight.OBJ_KEY, 0,
                       code, demoFlight.MAKE if down else demoFlight.BREAK, CTRL)


def typed(text):
    """Lower-case letters as key presses carrying their characters."""
    events = []
    for c in text:
        code = KEY_A + ord(c) - ord("a")
        events += [demoFlight.input_event(demoFlight.KEYBOARD, demoFlight.OBJ_KEY, code, demoFlight.MAKE, 1.0, ord(c)),
                   demoFlight.input_event(demoFlight.KEYBOARD, demoFlight.OBJ_KEY, code, demoFlight.BREAK, 0.0, ord(c))]
    return events


class Player:
    """The journal of a player at the keyboard and mouse; the cursor's place is followed here."""

    def __init__(self):
        self.f = demoFlight.Flight()
        self.at = None

    def point(self, x, y):
        """Moves the cursor to (x, y): first into the top left corner, where the canvas holds it."""
        if self.at is None:
            self.f.events += demoFlight.mouse(-10 * WIDTH, -10 * HEIGHT)
            self.at = (0, 0)
        # Down first, then across, as a hand leaves a menu's title for one of its items: across first
        # would pass over the next menu's title, which opens that menu instead.
        self.f.events += demoFlight.mouse(0, y - self.at[1]) + demoFlight.mouse(x - self.at[0], 0)
        self.at = (x, y)
        self.f.wait(1)

    def click(self, x, y, steps=3):
        self.point(x, y)
        self.f.events.append(demoFlight.click(True))
        self.f.wait(1)
        self.f.events.append(demoFlight.click(False))
        self.f.wait(steps)

    def console(self, text):
        # A journal's console line holds at most 511 bytes.
        assert len(text) < 500, text
        self.f.console(text)

    def press(self, keys):
        self.f.events += [demoFlight.key(k, True) for k in keys] + [demoFlight.key(k, False) for k in keys]
        self.f.wait(3)


def last_line(out, prefix):
    lines = [line for line in out.splitlines() if line.startswith(prefix)]
    return lines[-1][len(prefix):] if lines else None


def numbers(text):
    return [float(w) for w in text.split()]


def run(cwd, args, journal, name):
    """kavrel in `cwd` with `args` replaying `journal` in an 800 x 600 window; its exit code and output."""
    with open(os.path.join(cwd, name + ".jrn"), "wb") as f:
        f.write(journal)
    argv = "".join('$Game::argv%d = "%s";\n' % (i + 1, a) for i, a in enumerate(args))
    with open(os.path.join(cwd, name + ".cs"), "w") as f:
        f.write('$pref::Video::resolution = "%d %d 32";\n$Game::argc = %d;\n%s' % (WIDTH, HEIGHT, len(args) + 1, argv) +
                'exec("main.cs");\n$frameSkip = %d;\nplayJournal("%s.jrn");\n' % (FRAME_SKIP, name))
    result = subprocess.run([KAVREL, name + ".cs"], cwd=cwd, capture_output=True, text=True, timeout=600,
                            env=demoFlight.offscreen_environment())
    return result.returncode, result.stdout + result.stderr


class MakeMissionGuide(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.cwd = demoFlight.game_copy(self.root.name, GAME_DIR, CONTENT_DIR)

    def tearDown(self):
        self.root.cleanup()

    def test_the_readme_guide_by_keys_and_mouse(self):
        p = Player()
        f = p.f
        p.console("skirmishBotsFight(false);")
        f.arrive()
        f.observe()
        for line in LEFT_BEHIND:
            p.console(line)
        p.console(BRUSH_GROUND)
        p.console('$from = Windmill.getPosition(); ClientGroup.getObject(0).camera.setTransform(missionLookAt('
                  'VectorAdd($from, "24 24 14"), VectorAdd($from, "0 0 5"), 0.26));')
        f.wait(10)

        # Step 2: F11; a click on the windmill selects it, a drag to the right moves it.
        p.press([KEY_F11])
        p.click(WIDTH // 2, HEIGHT // 2)
        p.console('echo("selected " @ EWorldEditor.getSelectionSize() SPC '
                  '(EWorldEditor.getSelectedObject(0) == Windmill.getId()));')
        p.point(WIDTH // 2, HEIGHT // 2)
        f.events.append(demoFlight.click(True))
        f.wait(1)
        for _ in range(10):
            f.events += demoFlight.mouse(15, 0)
            f.wait(1)
        p.at = (p.at[0] + 150, p.at[1])
        f.events.append(demoFlight.click(False))
        f.wait(3)
        p.console('echo("windmill " @ $from @ " to " @ Windmill.getPosition());'
                  'echo("left behind [" @ leftBehind($from) @ "]");')

        # CTRL T: the terrain editor over the whole window, the play HUD under it.
        f.events += [ctrl_key(KEY_T, True), ctrl_key(KEY_T, False)]
        f.wait(5)
        p.console('echo("terrain mode " @ $Editor::mode SPC TerrainEditorDlg.isAwake() SPC '
                  'ETerrainEditor.getPosition() SPC ETerrainEditor.getExtent() SPC Canvas.getExtent());')
        # The play HUD is still up (the game goes on), but the terrain editor is what lies over its
        # server bar and its line of keys, where the editor's own panels leave the view open.
        p.console('echo("hud up " @ PlayView.isVisible() SPC ServerBar.isVisible() SPC PlayHelpBar.isVisible());')
        for tag, (x, y) in (("server bar", SERVER_BAR), ("help line", HELP_LINE)):
            p.point(x, y)
            p.console('echo("over the %s " @ (Canvas.getMouseControl() == ETerrainEditor.getId()));' % tag)
        # The left button held on the ground below the windmill: the brush follows the cursor there.
        p.point(WIDTH // 2 - 60, HEIGHT - 120)
        f.wait(3)
        p.console('$brush = brushGround(); $far = VectorAdd(getWords($brush, 0, 1), "100 0");'
                  'echo("ground " @ $brush SPC getTerrainHeight($far));')
        # The editor's gentle raise needs a while for a hill.
        f.events.append(demoFlight.click(True))
        f.wait(25)
        f.events.append(demoFlight.click(False))
        f.wait(3)
        p.console('echo("hill " @ getTerrainHeight(getWords($brush, 0, 1)) SPC getTerrainHeight($far));')

        # Step 3: Editor > Save mission as..., the name typed over the one offered, Save.
        p.click(*EDITOR_MENU)
        p.click(*SAVE_AS_ITEM)
        p.console('echo("save dialog " @ SaveMissionAsDlg.isAwake());')
        f.events += typed("hilltop")
        f.wait(2)
        p.console('echo("typed " @ SaveMissionAsName.getValue());')
        p.click(*SAVE_BUTTON, steps=5)
        p.console('echo("after save " @ SaveMissionAsDlg.isAwake() SPC isObject(ServerConnection));'
                  'echo("saved windmill " @ Windmill.getPosition());')

        # The terraformer: its Close button, then Escape, closes it; the game goes on.
        p.console("openTerraformer();")
        p.console('echo("terraformer open " @ TerraformerDlg.isAwake());')
        p.click(*TERRAFORMER_CLOSE)
        p.console('echo("after close " @ TerraformerDlg.isAwake());')
        p.console("openTerraformer();")
        p.press([demoFlight.KEY_ESCAPE])
        p.console('echo("after escape " @ TerraformerDlg.isAwake() SPC isObject(ServerConnection) SPC '
                  'EditorToolsDlg.isAwake());')
        # Escape with only the mission editor open closes the editor and stays in the game.
        p.press([demoFlight.KEY_ESCAPE])
        p.console('echo("editor escape " @ DemoEditManager.isAwake() SPC isObject(ServerConnection));')
        # Leaving the game takes the editors with it: none stays over the start screen.
        p.console("toggleEditManager(1); openTerraformer(); disconnectFromServer();")
        p.console('echo("left " @ StartPanel.isVisible() SPC TerraformerDlg.isAwake() SPC EditorToolsDlg.isAwake() SPC '
                  'TerrainEditorDlg.isAwake() SPC Canvas.getCount());')
        p.console("quit();")
        f.wait(5)
        code, out = run(self.cwd, ["-fly"], f.data(), "edit")
        self.assertEqual(code, 0, out)

        self.assertEqual(last_line(out, "selected "), "1 1", out)
        start, moved = (numbers(t) for t in last_line(out, "windmill ").split(" to "))
        self.assertGreater(((moved[0] - start[0]) ** 2 + (moved[1] - start[1]) ** 2) ** 0.5, 5.0, out)
        # The sails are the windmill's, and so is their sound: nothing of it stays where it stood.
        self.assertEqual(last_line(out, "left behind "), "[]", out)

        self.assertEqual(last_line(out, "terrain mode "), "terrain 1 0 0 %d %d %d %d" % (WIDTH, HEIGHT, WIDTH, HEIGHT),
                         out)
        self.assertEqual(last_line(out, "hud up "), "1 1 1", out)
        self.assertEqual(last_line(out, "over the server bar "), "1", out)
        self.assertEqual(last_line(out, "over the help line "), "1", out)
        ground = numbers(last_line(out, "ground "))
        hill = numbers(last_line(out, "hill "))
        self.assertGreater(hill[0], ground[2] + 2.0, out)
        # A hundred metres off, the ground stays.
        self.assertAlmostEqual(hill[1], ground[3], places=3, msg=out)

        self.assertEqual(last_line(out, "save dialog "), "1", out)
        self.assertEqual(last_line(out, "typed "), "hilltop", out)
        self.assertEqual(last_line(out, "after save "), "0 1", out)
        self.assertIn("Mission saved to missions/hilltop.mis", out)
        self.assertEqual(last_line(out, "terraformer open "), "1", out)
        self.assertEqual(last_line(out, "after close "), "0", out)
        self.assertEqual(last_line(out, "after escape "), "0 1 1", out)
        self.assertEqual(last_line(out, "editor escape "), "0 1", out)
        self.assertEqual(last_line(out, "left "), "1 0 0 0 1", out)

        # Step 4: the saved mission, played by a fresh process, has the hill and the moved windmill.
        g = demoFlight.Flight()
        g.arrive()
        g.console('echo("played windmill " @ Windmill.getPosition());'
                  'echo("played hill " @ getTerrainHeight("%s %s"));' % (ground[0], ground[1]))
        g.console("quit();")
        g.wait(5)
        code, again = run(self.cwd, ["-fly", "-mission", "hilltop"], g.data(), "play")
        self.assertEqual(code, 0, again)
        self.assertIn("Mission hilltop loaded", again)
        for a, b in zip(numbers(last_line(again, "played windmill ")), moved):
            self.assertAlmostEqual(a, b, places=2, msg=again)
        self.assertAlmostEqual(float(last_line(again, "played hill ")), hill[0], places=3, msg=again)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1])
