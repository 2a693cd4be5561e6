#!/usr/bin/env python3
"""The demo's options dialog in the real program: a size chosen from its pop-up menu and applied changes
the window, lands in the preferences file and is where the next run starts; Close changes nothing; a
damaged preferences file still gives a window. Shadows and the detail level reach the renderers'
preferences; each volume slider sets what it names and only that; the mouse's sensitivity and
inversion turn the camera; all of them are there in the next run. Each slider follows the mouse's
click and drag (a replayed journal of real mouse events). The check boxes draw their box, ticked when
on, and a click on one ticks or clears it. The sizes are listed in order. A damaged bindings file
leaves the default keys.

Usage: optionsDialogTest.py <path to kavrel> <path to the demo's game folder>
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import demoFlight
from programSupport import copy_game

KAVREL = None
GAME_DIR = CONTENT_DIR = None


class OptionsDialog(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.game = os.path.join(self.dir.name, "game")
        copy_game(GAME_DIR, self.game, CONTENT_DIR)
        self.prefs = os.path.join(self.game, "prefs.cs")

    def tearDown(self):
        self.dir.cleanup()

    def run_demo(self, lines, drivers=None):
        """The demo's output after it ran the console lines; then it quits once the canvas has followed
        the window (on a later frame; waiting at most 20 s on a loaded machine)."""
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true")
        if drivers:
            env["ALSOFT_DRIVERS"] = drivers
        env.pop("DISPLAY", None)
        wait = ("function waitForCanvas(%n) { if (%n > 0 && Canvas.getExtent() !$= getWords(getRes(), 0, 1)) "
                "{ schedule(100, 0, waitForCanvas, %n - 1); return; } "
                'echo("canvas " @ Canvas.getExtent()); quit(); }')
        script = "\n".join(lines + [wait, "schedule(100, 0, waitForCanvas, 200);"]) + "\n"
        result = subprocess.run([KAVREL, "-console"], cwd=self.game, input=script, capture_output=True,
                                text=True, timeout=300, env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    @staticmethod
    def pick(menu, text):
        """Console lines that open a pop-up menu, choose the row with `text` in its open list and close
        it, as a click on the row does (the open list is the topmost dialog's scroll control's child)."""
        return [
            "%s.forceOnAction();" % menu,
            "$list = Canvas.getObject(Canvas.getCount() - 1).getObject(0).getObject(0);",
            'echo("open %s " @ $list.getClassName() @ " " @ $list.rowCount());' % menu,
            '$list.setSelectedRow($list.findTextIndex("%s"));' % text,
            "%s.forceClose();" % menu,
        ]

    def said(self, out, tag):
        """What the program echoed after `tag`, as 'tag <value>' lines (the typed lines echo too)."""
        found = re.findall(r"^(?:% )?" + tag + r" (.*)$", out, re.M)
        self.assertTrue(found, "no '%s' line in:\n%s" % (tag, out))
        return found[-1].strip()

    def pref(self, name):
        with open(self.prefs) as f:
            text = f.read()
        found = re.search(r'^\$pref::Video::' + name + r' = "?([^";]*)"?;$', text, re.M)
        self.assertIsNotNone(found, text)
        return found.group(1)

    def test_applied_size_changes_the_window_is_saved_and_starts_the_next_run(self):
        out = self.run_demo([
            'echo("res " @ getRes());',
            "Canvas.pushDialog(OptionsDlg);",
            'echo("shown " @ OptionsRes.getText() @ " of " @ OptionsRes.size());',
            'echo("first " @ OptionsRes.getTextById(0));',
        ] + self.pick("OptionsRes", "640 x 480") + [
            'echo("chosen " @ OptionsRes.getText() @ " open " @ (Canvas.getObject(Canvas.getCount() - 1) != OptionsDlg.getId()));',
            "OptionsApply.performClick();",
            'echo("applied " @ getRes() @ " full " @ isFullScreen());',
        ])
        self.assertEqual(self.said(out, "res").split()[:2], ["800", "600"])
        shown = self.said(out, "shown").split(" of ")
        self.assertEqual(shown[0], "800 x 600")
        # 640 x 480 is the device's smallest mode: the first entry of the menu; choosing closed the list.
        self.assertEqual(self.said(out, "first"), "640 x 480")
        self.assertEqual(self.said(out, "open OptionsRes"), "GuiPopUpTextListCtrl " + shown[1])
        self.assertEqual(self.said(out, "chosen"), "640 x 480 open 0")
        applied = self.said(out, "applied").split()
        self.assertEqual(applied[:2], ["640", "480"])
        self.assertEqual(applied[-1], "0")
        self.assertEqual(self.said(out, "canvas"), "640 480")
        self.assertEqual(self.pref("resolution").split()[:2], ["640", "480"])
        self.assertEqual(self.pref("fullScreen"), "0")

        again = self.run_demo([
            'echo("res " @ getRes());',
            "Canvas.pushDialog(OptionsDlg);",
            'echo("shown " @ OptionsRes.getText());',
        ])
        self.assertEqual(self.said(again, "res").split()[:2], ["640", "480"])
        self.assertEqual(self.said(again, "shown"), "640 x 480")
        self.assertEqual(self.said(again, "canvas"), "640 480")

    def test_full_screen_with_a_chosen_depth_is_applied_and_starts_the_next_run(self):
        out = self.run_demo([
            "Canvas.pushDialog(OptionsDlg);",
            # A window takes the desktop's depth: the depth menu waits for full screen.
            'echo("windowed " @ OptionsDepth.isActive() @ " " @ OptionsDepth.size());',
            "OptionsFullScreen.performClick();",
            'echo("full " @ OptionsDepth.isActive() @ " " @ OptionsDepth.getTextById(16) @ "," @ OptionsDepth.getTextById(32));',
        ] + self.pick("OptionsRes", "640 x 480") + self.pick("OptionsDepth", "16 bit") + [
            'echo("depth " @ OptionsDepth.getText() @ " " @ OptionsDepth.getSelected());',
            "OptionsApply.performClick();",
            'echo("applied " @ getRes() @ " full " @ isFullScreen());',
        ])
        self.assertEqual(self.said(out, "windowed"), "0 1")
        self.assertEqual(self.said(out, "full"), "1 16 bit,32 bit")
        self.assertEqual(self.said(out, "depth"), "16 bit 16")
        self.assertEqual(self.said(out, "applied"), "640 480 16 full 1")
        self.assertEqual(self.pref("resolution"), "640 480 16")
        self.assertEqual(self.pref("fullScreen"), "1")

        again = self.run_demo([
            'echo("res " @ getRes() @ " full " @ isFullScreen());',
            "Canvas.pushDialog(OptionsDlg);",
            'echo("dialog " @ OptionsFullScreen.getValue() @ " " @ OptionsRes.getText() @ " " @ OptionsDepth.getText());',
        ])
        self.assertEqual(self.said(again, "res"), "640 480 16 full 1")
        self.assertEqual(self.said(again, "dialog"), "1 640 x 480 16 bit")

    def test_close_without_apply_keeps_the_mode_and_writes_no_preferences(self):
        out = self.run_demo([
            "Canvas.pushDialog(OptionsDlg);",
        ] + self.pick("OptionsRes", "1024 x 768") + [
            'echo("chosen " @ OptionsRes.getText());',
            "OptionsClose.performClick();",
            'echo("after " @ getRes() @ " awake " @ OptionsDlg.isAwake());',
        ])
        self.assertEqual(self.said(out, "chosen"), "1024 x 768")
        after = self.said(out, "after").split()
        self.assertEqual(after[:2], ["800", "600"])
        self.assertEqual(after[-1], "0")
        self.assertFalse(os.path.exists(self.prefs))

    def test_a_size_larger_than_the_desktop_in_a_window_keeps_a_size_that_fits(self):
        # The desktop of the offscreen driver is 1024 x 768: a window that large does not fit, and
        # what the device falls back to, not the request, is what is saved.
        out = self.run_demo([
            "Canvas.pushDialog(OptionsDlg);",
        ] + self.pick("OptionsRes", "1024 x 768") + [
            'echo("chosen " @ OptionsRes.getText() @ " last " @ OptionsRes.getTextById(OptionsRes.size() - 1));',
            "OptionsApply.performClick();",
            'echo("applied " @ getRes());',
        ])
        self.assertEqual(self.said(out, "chosen"), "1024 x 768 last 1024 x 768")
        applied = self.said(out, "applied").split()
        self.assertEqual(self.pref("resolution").split(), applied)
        self.assertNotEqual(applied[:2], ["1024", "768"])

    def test_a_damaged_preferences_file_still_starts_the_window(self):
        cases = [
            ('$pref::Video::resolution = "12 34 5";\n', "is not usable"),
            ('$pref::Video::resolution = "abc";\n', "is not usable"),
            ('$pref::Video::resolution = "640 480 32"\n$pref::Video::fullScreen = ;\n', "parse error"),
            ("\x00\xff\x01garbage", ""),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with open(self.prefs, "w", encoding="latin-1") as f:
                    f.write(text)
                out = self.run_demo(['echo("res " @ getRes());'])
                self.assertIn(message, out)
                self.assertEqual(self.said(out, "res").split()[:2], ["800", "600"])
                self.assertEqual(self.said(out, "canvas"), "800 600")

    def test_shadows_and_detail_are_applied_and_start_the_next_run(self):
        state = ('echo("video " @ $pref::LightManager::vgUseDynamicShadows SPC $pref::TS::detailAdjust SPC '
                 '$pref::Interior::detailAdjust SPC $pref::Terrain::screenError SPC $pref::Terrain::enableDetails);')
        out = self.run_demo([
            state,
            "Canvas.pushDialog(OptionsDlg);",
            'echo("detail " @ OptionsDetail.getText() @ " shadows " @ OptionsShadows.getValue());',
            "OptionsShadows.performClick();",
        ] + self.pick("OptionsDetail", "Low") + [
            # Nothing changes before Apply.
            state,
            "OptionsApply.performClick();",
            state,
        ])
        self.assertEqual(self.said(out, "detail"), "High shadows 1")
        self.assertEqual(re.findall(r"(?m)^video (.*)$", out), ["1 1 1 4 1", "1 1 1 4 1", "0 0.5 0.5 12 0"])
        again = self.run_demo([
            state,
            "Canvas.pushDialog(OptionsDlg);",
            'echo("detail " @ OptionsDetail.getText() @ " shadows " @ OptionsShadows.getValue());',
        ])
        self.assertEqual(self.said(again, "video"), "0 0.5 0.5 12 0")
        self.assertEqual(self.said(again, "detail"), "Low shadows 0")

    def test_each_volume_sets_what_it_names_and_the_next_run_starts_with_it(self):
        state = 'echo("%s " @ alxGetListenerf("AL_GAIN") SPC alxGetChannelVolume(0) SPC alxGetChannelVolume(1));'
        out = self.run_demo([
            state % "start",
            "Canvas.pushDialog(OptionsDlg); OptionsAudioTab.performClick();",
            'echo("page " @ OptionsAudioPage.isVisible() @ OptionsVideoPage.isVisible());',
            "OptionsMasterVolume.setValue(0.5);",
            state % "master",
            "OptionsEffectsVolume.setValue(0.25);",
            state % "effects",
            "StartVolumeSlider.setValue(0.75);",
            state % "interface",
        ], drivers="null")
        self.assertEqual(self.said(out, "page"), "10")
        self.assertEqual(self.said(out, "start"), "1 1 0.8")
        self.assertEqual(self.said(out, "master"), "0.5 1 0.8")
        self.assertEqual(self.said(out, "effects"), "0.5 0.25 0.8")
        self.assertEqual(self.said(out, "interface"), "0.5 0.25 0.75")
        again = self.run_demo([
            state % "again",
            "Canvas.pushDialog(OptionsDlg);",
            'echo("sliders " @ OptionsMasterVolume.getValue() SPC OptionsEffectsVolume.getValue() SPC '
            'StartVolumeSlider.getValue());',
        ], drivers="null")
        self.assertEqual(self.said(again, "again"), "0.5 0.25 0.75")
        self.assertEqual(self.said(again, "sliders"), "0.5 0.25 0.75")

    def test_mouse_sensitivity_and_inversion_turn_the_camera_and_start_the_next_run(self):
        turn = '$mvYaw = 0; $mvPitch = 0; mouseYaw(10); mousePitch(10); echo("%s " @ $mvYaw SPC $mvPitch);'
        out = self.run_demo([
            turn % "before",
            "Canvas.pushDialog(OptionsDlg); OptionsControlsTab.performClick();",
            "OptionsMouseSensitivity.setValue(2); OptionsInvertMouse.performClick();",
            turn % "after",
        ])
        self.assertEqual(self.said(out, "before"), "0.03 0.03")
        self.assertEqual(self.said(out, "after"), "0.06 -0.06")
        again = self.run_demo([
            turn % "again",
            "Canvas.pushDialog(OptionsDlg); OptionsControlsTab.performClick();",
            'echo("controls " @ OptionsMouseSensitivity.getValue() SPC OptionsInvertMouse.getValue());',
        ])
        self.assertEqual(self.said(again, "again"), "0.06 -0.06")
        self.assertEqual(self.said(again, "controls"), "2 1")

    def test_each_slider_moves_its_preference_by_click_and_by_drag(self):
        # (page tab, slider, preference, track length (width less 10), low, high); the slider's value at
        # a point x of the control is low + (x - 5) / track * (high - low).
        sliders = [
            ("OptionsAudioTab", "OptionsMasterVolume", "$pref::Audio::masterVolume", 250, 0, 1),
            ("OptionsAudioTab", "OptionsEffectsVolume", "$pref::Audio::effectsVolume", 250, 0, 1),
            ("OptionsAudioTab", "StartVolumeSlider", "$pref::Audio::interfaceVolume", 250, 0, 1),
            ("OptionsControlsTab", "OptionsMouseSensitivity", "$pref::Input::mouseSensitivity", 210, 0.2, 3),
        ]
        flight = demoFlight.Flight()
        flight.wait(3)
        flight.console("Canvas.pushDialog(OptionsDlg);")
        for tab, slider, pref, track, low, high in sliders:
            start = 5 + track // 5  # a fifth of the way along
            # Onto the slider's row, `start` pixels from its left end.
            flight.console(f"{tab}.performClick(); $p = {slider}.getGlobalPosition(); "
                           f"Canvas.setCursorPos(getWord($p, 0) + {start} SPC getWord($p, 1) + 12);")
            flight.events += [demoFlight.click(True), demoFlight.click(False)]
            flight.wait(1)
            flight.console(f'echo("click {slider} " @ {slider}.getValue() SPC {pref});')
            # Pressed again there and dragged half the track to the right.
            flight.events.append(demoFlight.click(True))
            flight.wait(1)
            flight.events += demoFlight.mouse(track // 2, 0)
            flight.wait(1)
            flight.events.append(demoFlight.click(False))
            flight.wait(1)
            flight.console(f'echo("drag {slider} " @ {slider}.getValue() SPC {pref});')
        flight.console("quit();")
        flight.wait(3)
        out = self.replay(flight)
        for tab, slider, pref, track, low, high in sliders:
            for tag, fraction in (("click", 0.2), ("drag", 0.7)):
                with self.subTest(slider=slider, move=tag):
                    value, preference = (float(v) for v in self.said(out, f"{tag} {slider}").split())
                    wanted = low + fraction * (high - low)
                    self.assertAlmostEqual(value, wanted, delta=0.01)
                    self.assertAlmostEqual(preference, wanted, delta=0.01)

    def test_the_check_boxes_draw_their_box_and_a_click_on_it_ticks_it(self):
        # The box (14 x 14, a dark frame round a light face) at the control's left, centred on its height;
        # the tick dark inside the face. Shadows starts on, full screen off; a click on Shadows' box
        # turns it off, one on Full screen's turns that on.
        boxes = ("OptionsFullScreen", "OptionsShadows")
        flight = demoFlight.Flight()
        flight.wait(3)
        flight.console("Canvas.pushDialog(OptionsDlg);")
        flight.draw_every_frame()
        flight.wait(2)
        for box in boxes:
            flight.console(f'echo("place {box} " @ {box}.getGlobalPosition() SPC {box}.getExtent());')
        flight.console('screenShot("screenshots/checksBefore.png", "PNG");')
        for box in reversed(boxes):
            flight.console(f"$p = {box}.getGlobalPosition(); Canvas.setCursorPos(getWord($p, 0) + 7 SPC "
                           f"getWord($p, 1) + getWord({box}.getExtent(), 1) / 2);")
            flight.events += [demoFlight.click(True), demoFlight.click(False)]
            flight.wait(2)
        flight.console('echo("values " @ OptionsFullScreen.getValue() SPC OptionsShadows.getValue());')
        # The pointer off the boxes, for their picture.
        flight.console('Canvas.setCursorPos("780 580");')
        flight.wait(2)
        flight.console('screenShot("screenshots/checksAfter.png", "PNG");')
        flight.console("quit();")
        flight.wait(3)
        out = self.replay(flight)
        self.assertEqual(self.said(out, "values"), "1 0")

        def box_pixels(picture, box):
            x, y, _, height = (int(v) for v in self.said(out, f"place {box}").split())
            top = y + (height - 14) // 2
            _, _, rows = picture
            return [[rows[top + j][(x + i) * 3:(x + i) * 3 + 3] for i in range(14)] for j in range(14)]

        def dark(pixel):
            return max(pixel) < 130

        for name, ticked in (("checksBefore", (False, True)), ("checksAfter", (True, False))):
            picture = demoFlight.read_png(os.path.join(self.game, "screenshots", name + ".png"))
            for box, on in zip(boxes, ticked):
                with self.subTest(picture=name, box=box):
                    pixels = box_pixels(picture, box)
                    frame = [pixels[j][i] for j in range(14) for i in range(14) if i in (0, 13) or j in (0, 13)]
                    inside = [pixels[j][i] for j in range(1, 13) for i in range(1, 13)]
                    self.assertTrue(all(dark(p) for p in frame), frame)
                    ticks = sum(1 for p in inside if dark(p))
                    self.assertTrue(all(min(p) > 200 for p in inside if not dark(p)), inside)
                    if on:
                        self.assertGreaterEqual(ticks, 12)
                    else:
                        self.assertEqual(ticks, 0)

    def replay(self, flight):
        """The output of the demo's start screen replaying the journal `flight` (real input events)."""
        with open(os.path.join(self.game, "flight.jrn"), "wb") as f:
            f.write(flight.data())
        with open(os.path.join(self.game, "replay.cs"), "w") as f:
            f.write('$Game::argc = 2;\n$Game::argv1 = "-run";\nexec("main.cs");\nplayJournal("flight.jrn");\n')
        env = dict(demoFlight.offscreen_environment(), ALSOFT_DRIVERS="null")
        result = subprocess.run([KAVREL, "replay.cs"], cwd=self.game, capture_output=True, text=True, timeout=300,
                                env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def test_the_sizes_are_listed_from_the_smallest_whatever_the_device_order(self):
        # A device that lists its desktop's size first, as one did.
        out = self.run_demo([
            'package unsortedModes { function getResolutionList(%device) '
            '{ return "1280 800 32\\t640 480 32\\t800 600 32\\t1024 768 16\\t1024 768 32\\t800 600 16"; } };',
            "activatePackage(unsortedModes);",
            "Canvas.pushDialog(OptionsDlg);",
            'for ($i = 0; $i < OptionsRes.size(); $i++) echo("size " @ $i @ " " @ OptionsRes.getTextById($i) '
            '@ " [" @ OptionsDlg.depths[$i] @ "]");',
            'echo("shown " @ OptionsRes.getText());',
        ])
        self.assertEqual(re.findall(r"(?m)^size (.*)$", out),
                         ["0 640 x 480 [32]", "1 800 x 600 [32 16]", "2 1024 x 768 [16 32]", "3 1280 x 800 [32]"])
        self.assertEqual(self.said(out, "shown"), "800 x 600")

    def test_a_damaged_bindings_file_keeps_the_default_keys(self):
        os.makedirs(os.path.join(self.game, "prefs"))
        bindings = os.path.join(self.game, "prefs", "bindings.cs")
        cases = [
            # Lines that are no binding of the map's form, or name no function, are left out with an error.
            ('moveMap.bind(keyboard, "i", moveForward); quit();\n', "is not a binding"),
            ('moveMap.bind(keyboard, "i", noSuchFunction);\n', "which is not a function"),
            ('moveMap.bind(keyboard, "i\\", moveForward);\n', "is not a binding"),
            ('moveMap.bind(keyboard, "i", "S", eval("quit();"), moveForward);\n', "is not a binding"),
            ("\x00\xff\x01garbage", ""),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with open(bindings, "w", encoding="latin-1") as f:
                    f.write(text)
                out = self.run_demo(['echo("forward " @ strreplace(moveMap.getBinding(moveForward), "\\t", " "));'])
                self.assertIn(message, out)
                self.assertEqual(self.said(out, "forward"), "keyboard w")
        # Good lines among them are taken, those of functions the screens bring too (the console's).
        with open(bindings, "w") as f:
            f.write('moveMap.bind(keyboard, "j", quit);\nmoveMap.bind(keyboard, "ctrl i", moveForward);\n'
                    'GlobalActionMap.bind(keyboard, "f9", toggleConsole);\n')
        out = self.run_demo(['echo("forward " @ strreplace(moveMap.getBinding(moveForward), "\\t", " "));',
                             'echo("console " @ strreplace(GlobalActionMap.getBinding(toggleConsole), "\\t", " "));'])
        self.assertEqual(self.said(out, "forward"), "keyboard ctrl i")
        self.assertEqual(self.said(out, "console"), "keyboard f9")


if __name__ == "__main__":
    KAVREL = os.path.abspath(sys.argv[1])
    GAME_DIR = os.path.abspath(sys.argv[2])
    CONTENT_DIR = os.path.abspath(sys.argv[3])
    unittest.main(argv=sys.argv[:1] + sys.argv[4:])
