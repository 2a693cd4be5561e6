#!/usr/bin/env python3
"""The mouse pointer over the play view (-fly on the valley), replayed from a journal of keys: the
mouse turns the camera and no pointer shows; the console (~), the GUI editor (F10) and the editors
(F11) opened and closed again each leave it so. The GUI editor and the editors, while open, give the
pointer back for their controls. M (the README's key table) brings the pointer, which stays after the
console, and M again takes it away.

The player dies and comes back while the editors (F11) or a tool opened from the console (the shape
viewer, the mission area editor, the terraformer) is open: the pointer stays, a click in the world
view fires no shot, and the tool's Close, clicked with the mouse, closes it; the pointer then goes.

Usage: playViewPointerTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_M, KEY_TILDE, KEY_F10, KEY_F11 = 45, 59, 96, 97
# In the 800 x 600 window: the menu bar's "Editor" title and its last item, "Close (F11)"; the shape
# viewer's, the mission area editor's and the terraformer's Close buttons; a point of the world view
# clear of every editor's controls.
EDITOR_MENU, EDITOR_CLOSE = (125, 9), (155, 123)
TOOLS = (("openShapeViewer(\"content/shapes/player.dts\");", "ShowToolDlg", (685, 458)),
         ("openMissionAreaEditor();", "MissionAreaDlg", (575, 448)),
         ("openTerraformer();", "TerraformerDlg", (242, 43)))
WORLD_POINT = (200, 420)
# Steps from a death to the new player (the skirmish's respawn takes 3 s), with room to spare.
RESPAWN_STEPS = 60
# The deaths' replay draws one frame in DEATH_FRAME_SKIP + 1 for the editors' clicks; the wait for the
# respawn, which nothing looks at, one in ten but for its last steps, which draw the same frames as before
# (the frames are counted whether drawn or not).
DEATH_FRAME_SKIP = 3
DRAWN_BEFORE_CLICKS = 10


def press(f, code):
    f.events += [demoFlight.key(code, True), demoFlight.key(code, False)]
    f.wait(5)


def pointer(f, tag):
    f.console('echo("pointer %s " @ Canvas.isCursorOn());' % tag)


def session():
    f = demoFlight.Flight()
    f.arrive()
    pointer(f, "playing")
    for name, code in (("console", KEY_TILDE), ("guiEditor", KEY_F10), ("editors", KEY_F11)):
        press(f, code)
        pointer(f, name + "Open")
        press(f, code)
        pointer(f, name + "Closed")
    press(f, KEY_M)
    pointer(f, "chosen")
    press(f, KEY_TILDE)
    press(f, KEY_TILDE)
    pointer(f, "chosenAfterConsole")
    press(f, KEY_M)
    pointer(f, "goneAgain")
    f.console("quit();")
    f.wait(5)
    return f.data()


def click(f, at):
    """The cursor into the top left corner, where the canvas holds it, then down and across to `at`,
    and a click."""
    f.events += demoFlight.mouse(-8000, -6000) + demoFlight.mouse(0, at[1]) + demoFlight.mouse(at[0], 0)
    f.wait(1)
    f.events.append(demoFlight.click(True))
    f.wait(1)
    f.events.append(demoFlight.click(False))
    f.wait(3)


def die_and_come_back(f, tag):
    """The player dies; the new one comes; the pointer, and the new player's full magazine."""
    f.console("ClientGroup.getObject(0).player.applyDamage(1000);")
    f.events.append(demoFlight.console_event("$frameSkip = %d;" % (demoFlight.UNSEEN_FRAMES + 1)))
    f.wait(RESPAWN_STEPS - DRAWN_BEFORE_CLICKS)
    f.events.append(demoFlight.console_event("$frameSkip = %d;" % (DEATH_FRAME_SKIP + 1)))
    f.wait(DRAWN_BEFORE_CLICKS)
    f.console('echo("back %s " @ Canvas.isCursorOn() SPC ClientGroup.getObject(0).player.blasterMagazine);' % tag)


def shots(f, tag):
    f.console('echo("shots %s " @ ClientGroup.getObject(0).player.blasterMagazine);' % tag)


def death_session():
    f = demoFlight.Flight()
    f.console("skirmishBotsFight(false);")
    f.arrive()
    press(f, KEY_F11)
    die_and_come_back(f, "editors")
    click(f, WORLD_POINT)
    shots(f, "editors")
    click(f, EDITOR_MENU)
    click(f, EDITOR_CLOSE)
    f.console('echo("closed editors " @ EditorToolsDlg.isAwake() SPC Canvas.isCursorOn());')
    for open_tool, dialog, close in TOOLS:
        f.console(open_tool)
        f.wait(5)
        die_and_come_back(f, dialog)
        click(f, WORLD_POINT)
        shots(f, dialog)
        click(f, close)
        f.console('echo("closed %s " @ %s.isAwake() SPC Canvas.isCursorOn());' % (dialog, dialog))
    f.console("quit();")
    f.wait(5)
    return f.data()


class PlayViewPointer(unittest.TestCase):
    def test_the_pointer_goes_again_when_the_console_and_the_editors_close(self):
        result, _, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, session(),
                                              frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        seen = dict(re.findall(r"(?m)^pointer (\w+) ([01])$", out))
        self.assertEqual(seen, {"playing": "0", "consoleOpen": "0", "consoleClosed": "0",
                                "guiEditorOpen": "1", "guiEditorClosed": "0",
                                "editorsOpen": "1", "editorsClosed": "0", "chosen": "1", "chosenAfterConsole": "1",
                                "goneAgain": "0"}, out[-3000:])


    def test_the_editors_and_tools_keep_the_pointer_when_the_player_dies_and_their_close_works(self):
        result, _, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, death_session(), size=(800, 600),
                                              frame_skip=DEATH_FRAME_SKIP)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        for dialog in ["editors"] + [tool[1] for tool in TOOLS]:
            back = re.search(r"(?m)^back %s ([01]) (\d+)$" % dialog, out)
            shot = re.search(r"(?m)^shots %s (\d+)$" % dialog, out)
            closed = re.search(r"(?m)^closed %s ([01]) ([01])$" % dialog, out)
            self.assertTrue(back and shot and closed, dialog + "\n" + out[-3000:])
            # The pointer over the tool after the new player came; the click in the world fired nothing.
            self.assertEqual(back.group(1), "1", dialog)
            self.assertEqual(shot.group(1), back.group(2), dialog)
            # Closed by its Close; the mouse turns the camera again.
            self.assertEqual(closed.groups(), ("0", "0"), dialog)


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)


if __name__ == "__main__":
    main()
