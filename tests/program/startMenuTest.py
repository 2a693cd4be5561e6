#!/usr/bin/env python3
"""The demo's start screen and options in the real program, driven by journals of a player's input: a
key rebound on the options' controls page drives the game and is still bound after a restart; Play
starts the valley with the player and the bots; each entry of the Editors menu opens its editor.
Joining a slow host that sends the valley's terrain, the loading screen shows the rate and the time
left and Cancel ends the join at once; a host too slow ends it with a reason that wraps inside the
window, and the chat box keeps off the version bar.

Usage: startMenuTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                        [--shard K/N] [unittest arguments]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
from programSupport import DOWNLOAD_CLOCK, DOWNLOAD_CLOCK_ENDED, ConsoleProgram, shard_arguments  # noqa: E402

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


TERRAIN = "content/terrains/demo.ter"
WINDOW = (800, 600)


class LoadingScreen(unittest.TestCase):
    """A dedicated server of the valley and a player's window (offscreen) that joins it without the
    valley's terrain, which the server sends; the server's frame rate is lowered once the player asks
    for the file (lowered before, the join itself would take minutes)."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.quit()
        self.dir.cleanup()

    def start(self, name, args):
        cwd = demoFlight.game_copy(os.path.join(self.dir.name, name), GAME_DIR, CONTENT_DIR)
        if "-connect" in args:
            os.remove(os.path.join(cwd, TERRAIN))
        env = dict(demoFlight.offscreen_environment(), KAVREL_ALLOW_INSTANCES="1", ALSOFT_DRIVERS="null")
        if "-dedicated" in args:
            env["SDL_VIDEODRIVER"] = "dummy"
        # The player's download keeps the game's own least rate and stall limit: they are what these
        # tests are about.
        program = ConsoleProgram([os.path.abspath(KAVREL)] + args + ["-console"], cwd, env, 120,
                                 patient="-connect" not in args)
        program.folder = cwd
        if "-connect" in args:
            # A frame at most every 30 ms is plenty here, at a fraction of the CPU.
            program.type("$pref::timeManagerProcessInterval = 30;")
        self.programs.append(program)
        return program

    def join_slow_host(self, frame_ms):
        """The server, the joining player once the terrain is asked for, and when the server's frames
        were slowed to one every `frame_ms`."""
        server = self.start("server", ["-dedicated", "-port", "0", "-mission", "valley"])
        port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
        server.wait_for(r"^Dedicated server ready\.")
        server.type("skirmishBotsFight(false);")
        player = self.start("player", ["-connect", f"IP:127.0.0.1:{port}"])
        player.type(DOWNLOAD_CLOCK)
        player.wait_for(r"^Sending request for file content/terrains/demo\.ter$")
        server.type(f"$pref::timeManagerProcessInterval = {frame_ms};")
        # The player's window, which gets a packet every few seconds from here, is drawn ten times a
        # second: at one every 30 ms it took most of a processor through the half minutes these tests wait.
        player.type("$pref::timeManagerProcessInterval = 100;")
        return server, player, time.time()

    def rect(self, program, control):
        """(left, top, right, bottom) of a control in the window."""
        x, y = (int(v) for v in program.ask(f"{control}.getGlobalPosition()", "at").split())
        w, h = (int(v) for v in program.ask(f"{control}.getExtent()", "size").split())
        return x, y, x + w, y + h

    def assert_inside_window(self, rect):
        self.assertTrue(0 <= rect[0] < rect[2] <= WINDOW[0] and 0 <= rect[1] < rect[3] <= WINDOW[1], rect)

    def assert_apart(self, a, b):
        self.assertTrue(a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1], (a, b))

    def screenshot(self, program, name):
        """Saved in the player's folder, and beside the test's output when KAVREL_KEEP_SHOTS names a folder."""
        after = program.mark()
        program.type(f'screenShot("screenshots/{name}.png", "PNG"); echo("shot " @ "taken");')
        program.wait_for(r"^shot taken$", after=after)
        path = os.path.join(program.folder, "screenshots", name + ".png")
        deadline = time.time() + 30
        while not os.path.exists(path) and time.time() < deadline:
            time.sleep(0.2)
        if os.environ.get("KAVREL_KEEP_SHOTS"):
            shutil.copy(path, os.environ["KAVREL_KEEP_SHOTS"])
        return path

    def test_a_slow_host_s_download_shows_its_rate_and_time_left_and_cancel_ends_it_at_once(self):
        # Half a frame a second: one packet every two seconds, 7 chunks of 63 bytes, about 220 bytes a
        # second, under the floor of 256 this game had (the join ended at 30 s) and over today's 128.
        server, player, slowed = self.join_slow_host(2000)
        line = re.compile(r"^(\d+) bytes a second: about (\d+) minutes left for this file\.$")
        shown = None
        while time.time() - slowed < 40 or not shown:
            self.assertLess(time.time() - slowed, 120, player.output())
            shown = line.match(player.ask("StartNotice.text", "notice"))
            time.sleep(1)
        self.assertTrue(128 <= int(shown.group(1)) < 441, shown.group(0))
        # 448 KB at a few hundred bytes a second.
        self.assertGreaterEqual(int(shown.group(2)), 10)
        self.assertRegex(player.ask("ServerBarText.text", "bar"), r"^Receiving content/terrains/demo\.ter: \d+ KB of 448 KB$")
        self.assertEqual(player.ask("DisconnectButton.text", "button"), "Cancel")
        self.assertNotRegex(player.output(), r"too slowly|stopped sending|Connection error")
        # The rate's box, the chat box and the version bar each in the window, none over another.
        notice, chat, bar = (self.rect(player, c) for c in ("StartNoticeBox", "ChatHud", "StartInfoBar"))
        for rect in (notice, chat, bar):
            self.assert_inside_window(rect)
        self.assert_apart(chat, bar)
        self.assert_apart(notice, bar)
        self.assertEqual(player.ask("ChatHud.isVisible()", "chat"), "1")
        self.screenshot(player, "loading")

        # Cancel: the join is over before the next line runs, and the screen is the title screen again.
        player.type('DisconnectButton.performClick(); echo("cancelled " @ isObject(ServerConnection) SPC '
                    'ServerBar.isVisible() SPC StartNoticeBox.isVisible() SPC ChatHud.isVisible() SPC '
                    'DisconnectButton.text @ "|" @ StartNotice.text @ "|");')
        self.assertEqual(player.wait_for(r"^cancelled (.*)$").group(1), "0 0 0 0 Disconnect||")
        # The host hears why the player left.
        server.wait_for(r"^Client \d+ dropped: Player left the game\.$", timeout=120)
        self.assertFalse(os.path.exists(os.path.join(player.folder, "downloads", TERRAIN)))

    def test_a_host_too_slow_ends_the_join_with_a_reason_that_wraps_inside_the_window(self):
        # One frame in eight seconds: about 55 bytes a second.
        server, player, _ = self.join_slow_host(8000)
        reason = (r"The server sends the file content/terrains/demo\.ter too slowly: (\d+\.\d) bytes a second over "
                  r"the last 30 seconds \(at least 128 needed: set \$pref::Net::DownloadMinRate lower to wait longer\)")
        # Once a full stop: the engine's line adds it, the reason has none of its own.
        player.wait_for(rf"^Connection error: {reason}\.$", timeout=120)
        ended = player.wait_for(rf"^The connection failed: {reason}\.$")
        # Judged over a whole window, not a moment: 30 s on the player's clock from before it asked.
        lines = [line.strip() for line in player.output().splitlines()]
        self.assertLess(lines.index("download clock set"), lines.index("Sending request for file " + TERRAIN))
        self.assertGreaterEqual(int(player.wait_for(DOWNLOAD_CLOCK_ENDED).group(1)), 30000)
        self.assertLess(float(ended.group(1)), 128)
        self.assertNotRegex(player.output(), r"longer\)\.\.")
        # The host hears the player's own reason, not a packet error.
        server.wait_for(rf"^Client \d+ dropped: {reason}$", timeout=120)
        self.assertNotIn("Packet Error", server.output())
        self.assertEqual(player.ask("StartNotice.text", "notice"), ended.group(0))
        # Wrapped: more than one line of the notice's font, inside its box, inside the window.
        notice, box = self.rect(player, "StartNotice"), self.rect(player, "StartNoticeBox")
        self.assertGreater(notice[3] - notice[1], 30)
        self.assertTrue(box[0] <= notice[0] and notice[2] <= box[2] and box[1] <= notice[1] and notice[3] <= box[3],
                        (notice, box))
        self.assert_inside_window(box)
        self.assert_apart(box, self.rect(player, "StartInfoBar"))
        self.assertEqual(player.ask("ServerBar.isVisible() SPC ChatHud.isVisible()", "joined"), "0 0")
        self.screenshot(player, "tooSlow")


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + shard_arguments([StartMenu, LoadingScreen], sys.argv[4:]))
