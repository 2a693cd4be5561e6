#!/usr/bin/env python3
"""The demo's start screen and options in the real program, driven by journals of a player's input: a
key rebound on the options' controls page drives the game and is still bound after a restart; Play
starts the valley with the player and the bots; each entry of the Editors menu opens its editor.

Usage: startMenuTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_I = 41
KEY_TILDE = 59


def right_button(down):
    return demoFlight.input_event(demoFlight.MOUSE, demoFlight.OBJ_BUTTON, demoFlight.BUTTON0 + 1,
                                  demoFlight.MAKE if down else demoFlight.BREAK, 1.0 if down else 0.0)


def run_journal(cwd, journal):
    """Plays `journal` in the demo copy `cwd` from its start screen (the preferences and bindings kept
    there by earlier runs stay); the program's result."""
    with open(os.path.join(cwd, "session.jrn"), "wb") as f:
        f.write(journal)
    with open(os.path.join(cwd, "replay.cs"), "w") as f:
        # Its checks look at no picture: one frame in ten is drawn.
        f.write('$Game::argc = 2;\n$Game::argv1 = "-run";\nexec("main.cs");\n'
                '$frameSkip = %d;\nplayJournal("session.jrn");\n' % (demoFlight.UNSEEN_FRAMES + 1))
    return subprocess.run([os.path.abspath(KAVREL), "replay.cs"], cwd=cwd, capture_output=True, text=True,
                          timeout=600, env=demoFlight.offscreen_environment())


def said(out, tag):
    """Every value the program echoed after `tag` (the typed lines echo too, behind "% ")."""
    return [line.strip() for line in re.findall(r"(?m)^(?!% )" + tag + r" (.*)$", out)]


# Console lines that select the row of a function on the controls page and ask for its new key.
def change_key_of(function):
    return ("OptionsControlsTab.performClick(); "
            "for ($i = 0; $i < OptionsDlg.actionCount; $i++) if (OptionsDlg.action[$i] $= \"%s\") "
            "OptionsBindingList.setSelectedById($i); OptionsChangeKey.performClick();" % function)


FORWARD_STATE = 'echo("forward " @ $mvForwardAction @ " prompt " @ OptionsKeyPrompt.isAwake());'
# The rows of two actions on the controls page, and whether the console is open.
ROWS = ('for ($i = 0; $i < OptionsDlg.actionCount; $i++) if (OptionsDlg.action[$i] $= "moveForward" || '
        'OptionsDlg.action[$i] $= "toggleConsole") echo("row " @ OptionsBindingList.getRowTextById($i)); '
        'echo("console " @ ($Demo::consoleOpen + 0));')


class StartMenu(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.game = demoFlight.game_copy(self.dir.name, GAME_DIR, CONTENT_DIR)

    def tearDown(self):
        self.dir.cleanup()

    def play(self, flight):
        result = run_journal(self.game, flight.data())
        out = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, out)
        return out

    def test_a_key_rebound_in_the_options_drives_the_game_and_survives_a_restart(self):
        f = demoFlight.Flight()
        f.wait(3)
        f.console("endIntro(); Canvas.pushDialog(OptionsDlg);")
        f.console(change_key_of("moveForward"))
        f.console(FORWARD_STATE)
        # The next key pressed becomes the binding, and the dialog's keys go nowhere else meanwhile.
        f.hold([demoFlight.KEY_W], 1)
        f.console(FORWARD_STATE)
        f.console(change_key_of("moveForward"))
        f.hold([KEY_I], 1)
        f.console(FORWARD_STATE +
                  ' echo("row " @ OptionsBindingList.getRowTextById(OptionsBindingList.getSelectedId()));')
        # Escape cancels a change and keeps the binding.
        f.console(change_key_of("moveForward"))
        f.hold([demoFlight.KEY_ESCAPE], 1)
        f.console(FORWARD_STATE + ' echo("dialog " @ OptionsDlg.isAwake());')
        f.console("OptionsClose.performClick(); StartPlayButton.performClick();")
        f.arrive()
        for key in (demoFlight.KEY_W, KEY_I):
            f.events.append(demoFlight.key(key, True))
            f.wait(2)
            f.console(FORWARD_STATE)
            f.events.append(demoFlight.key(key, False))
            f.wait(2)
        f.console("quit();")
        f.wait(3)
        out = self.play(f)
        self.assertEqual(said(out, "forward"),
                         ["0 prompt 1", "0 prompt 0", "0 prompt 0", "0 prompt 0",
                          # In the game: w no longer runs, i does.
                          "0 prompt 0", "1 prompt 0"], out)
        self.assertEqual(said(out, "row"), ["Forward\ti"], out)
        self.assertEqual(said(out, "dialog"), ["1"], out)

        # A new run starts with the binding: in its list and in the game.
        f = demoFlight.Flight()
        f.wait(3)
        f.console('endIntro(); echo("binding " @ strreplace(moveMap.getBinding(moveForward), "\t", " "));')
        f.console("Canvas.pushDialog(OptionsDlg); OptionsControlsTab.performClick(); "
                  'for ($i = 0; $i < OptionsDlg.actionCount; $i++) if (OptionsDlg.action[$i] $= "moveForward") '
                  'echo("row " @ OptionsBindingList.getRowTextById($i));')
        f.console("OptionsClose.performClick(); StartPlayButton.performClick();")
        f.arrive()
        f.events.append(demoFlight.key(KEY_I, True))
        f.wait(2)
        f.console(FORWARD_STATE)
        f.events.append(demoFlight.key(KEY_I, False))
        f.console("quit();")
        f.wait(3)
        out = self.play(f)
        self.assertEqual(said(out, "binding"), ["keyboard i"], out)
        self.assertEqual(said(out, "row"), ["Forward\ti"], out)
        self.assertEqual(said(out, "forward"), ["1 prompt 0"], out)

    def test_the_console_key_taken_for_another_action_leaves_the_console_without_one_until_the_defaults(self):
        f = demoFlight.Flight()
        f.wait(3)
        f.console("endIntro(); Canvas.pushDialog(OptionsDlg);")
        f.console(change_key_of("moveForward"))
        # The console key is the global map's, which sees keys first: the prompt still gets it.
        f.hold([KEY_TILDE], 1)
        f.console(ROWS)
        # A mouse button is taken as well.
        f.console(change_key_of("fireWeapon"))
        f.events += [right_button(True), right_button(False)]
        f.wait(1)
        f.console('for ($i = 0; $i < OptionsDlg.actionCount; $i++) if (OptionsDlg.action[$i] $= "fireWeapon") '
                  'echo("fire " @ OptionsBindingList.getRowTextById($i));')
        f.console("OptionsClose.performClick(); StartPlayButton.performClick();")
        f.arrive()
        f.events.append(demoFlight.key(KEY_TILDE, True))
        f.wait(2)
        f.console(FORWARD_STATE + ' echo("console " @ ($Demo::consoleOpen + 0));')
        f.events.append(demoFlight.key(KEY_TILDE, False))
        # The fire trigger is held while the right button is.
        f.events.append(right_button(True))
        f.wait(1)
        f.console('echo("trigger " @ ($mvTriggerCount0 % 2));')
        f.events.append(right_button(False))
        f.wait(1)
        f.console('echo("trigger " @ ($mvTriggerCount0 % 2));')
        f.console("quit();")
        f.wait(3)
        out = self.play(f)
        self.assertEqual(said(out, "row"), ["Console\t(none)", "Forward\tgrave"], out)
        self.assertEqual(said(out, "forward"), ["1 prompt 0"], out)
        self.assertEqual(said(out, "console"), ["0", "0"], out)
        self.assertEqual(said(out, "fire"), ["Fire\tright mouse button"], out)
        self.assertEqual(said(out, "trigger"), ["1", "0"], out)

        # The next run: the console's default key stays with the action that took it; Default keys
        # gives both their own back.
        f = demoFlight.Flight()
        f.wait(3)
        f.console("endIntro(); Canvas.pushDialog(OptionsDlg); OptionsControlsTab.performClick();")
        f.console(ROWS)
        f.console("OptionsDefaultKeys.performClick();")
        f.console(ROWS)
        f.console("quit();")
        f.wait(3)
        out = self.play(f)
        self.assertEqual(said(out, "row"), ["Console\t(none)", "Forward\tgrave", "Console\tgrave", "Forward\tw"], out)
        self.assertEqual(said(out, "console"), ["0", "0"], out)
        # The next start has nothing to replace the defaults with.
        self.assertFalse(os.path.exists(os.path.join(self.game, "prefs", "bindings.cs")))

    def test_play_starts_the_valley_with_the_player_and_the_bots(self):
        f = demoFlight.Flight()
        f.wait(3)
        # Bots that fight may be dead or waiting to come back just when they are counted.
        f.console("skirmishBotsFight(false); endIntro(); StartPlayButton.performClick();")
        f.arrive()
        f.console('$n = 0; for ($i = 0; $i < 4; $i++) '
                  'if (isObject("PathBot" @ $i) && ("PathBot" @ $i).isMemberOfClass("AIPlayer")) $n++; '
                  'echo("play " @ LocalClientConnection.getControlObject().getClassName() @ " bots " @ $n @ '
                  '" panel " @ StartPanel.isVisible() @ " view " @ PlayView.isVisible());')
        # The effects volume reaches the world's sounds: their descriptions name the effects channel.
        f.console('$n = 0; $other = ""; for ($i = 0; $i < DataBlockGroup.getCount(); $i++) { '
                  '$d = DataBlockGroup.getObject($i); if ($d.getClassName() !$= "AudioDescription") continue; $n++; '
                  'if ($d.type != $Demo::effectsChannel) $other = $other SPC $d.getName(); } '
                  'echo("sounds " @ ($n > 0) @ " on other channels [" @ trim($other) @ "]");')
        f.console("quit();")
        f.wait(3)
        out = self.play(f)
        self.assertEqual(said(out, "play"), ["Player bots 4 panel 0 view 1"], out)
        self.assertEqual(said(out, "sounds"), ["1 on other channels []"], out)

    def test_each_editors_entry_opens_its_editor(self):
        f = demoFlight.Flight()
        f.wait(3)
        f.console("endIntro(); StartEditorsButton.performClick();")
        f.console('echo("menu " @ EditorsDlg.isAwake());')
        # Escape closes the menu, and no more: the program runs on.
        f.hold([demoFlight.KEY_ESCAPE], 1)
        f.console('echo("menu " @ EditorsDlg.isAwake());')
        # The viewer offers the built shapes, the player's figure first.
        f.console('StartEditorsButton.performClick(); echo("shapes " @ EditorsShapeMenu.getText() @ " " @ '
                  '(EditorsShapeMenu.size() > 10)); EditorsShapeButton.performClick();')
        f.wait(5)
        f.console('echo("viewer " @ ShowToolDlg.isAwake() @ " " @ showSet.getCount() @ " " @ '
                  '(sequenceList.rowCount() > 0) @ '
                  '" menu " @ EditorsDlg.isAwake());')
        f.console("closeShapeViewer(); StartEditorsButton.performClick(); EditorsGuiButton.performClick();")
        f.wait(2)
        f.console('echo("gui " @ GuiEditorGui.isAwake() @ " " @ (StartScreen.getGroup() == GuiEditorRegion.getId()));')
        f.console("toggleGuiEditor(1); StartEditorsButton.performClick(); EditorsMissionButton.performClick();")
        f.arrive()
        f.wait(5)
        f.console('echo("mission " @ $Server::Running @ " " @ DemoEditManager.isAwake() @ " " @ '
                  'EditorToolsDlg.isAwake() @ '
                  '" " @ isObject(PathBot0));')
        f.console("quit();")
        f.wait(3)
        out = self.play(f)
        self.assertEqual(said(out, "menu"), ["1", "0"], out)
        self.assertEqual(said(out, "shapes"), ["player 1"], out)
        self.assertEqual(said(out, "viewer"), ["1 1 1 menu 0"], out)
        self.assertEqual(said(out, "gui"), ["1 1"], out)
        self.assertEqual(said(out, "mission"), ["1 1 1 1"], out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
