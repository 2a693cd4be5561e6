#!/usr/bin/env python3
"""The demo's flight through the valley, replayed from its journal: the world arrives and the last
frame matches the reference picture; the frame-rate line and the metrics line report the world; the
windmill's sails turn (two pictures of them half a second apart differ where they are). And the
start screen's Play opens the world, escape leaves it for the start screen, twice. And what
scripts/run.sh does without a display: -fly -shot saves the world's picture, says where, and quits.
P flies the loop camera and back; G picks up the box within reach, and only there; the building's
door trigger sees the player's camera come and go and tells that player, and the sunlit brick beside
the door reads as brick under its lamp. The crates by the test field settle and the turret's shots
push them; a crate asleep on a standing crate falls when that one is deleted. The up arrow raises the view, the down arrow lowers it.

The frame (480 x 360, offscreen Mesa) is compared shrunk four times each way (120 x 90, each pixel
the mean of its block), which keeps the comparison to what the scene is rather than how a
rasteriser's edges fall: the mean channel difference must stay within MEAN_TOLERANCE levels (of
255) and at most FAR_SHARE of the pixels may have a channel off by more than 32 levels.
KAVREL_UPDATE_REFERENCES=1 (scripts/updateReferenceImages.sh) writes the reference instead.

Usage: demoFlightTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
                         [--shard K/N] [unittest arguments]
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
import programSupport  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "demoFlight.png")
MEAN_TOLERANCE = 6.0
FAR_SHARE = 0.03


def centre(image, half):
    """The square of 2 * `half` pixels a side at the picture's centre."""
    width, height, rows = image
    x, y = width // 2 - half, height // 2 - half
    return 2 * half, 2 * half, [row[x * 3:(x + 2 * half) * 3] for row in rows[y:y + 2 * half]]


class DemoFlight(unittest.TestCase):
    def test_replayed_flight_ends_on_the_reference_frame_and_reports_its_world(self):
        flight = demoFlight.valley_flight([
            'screenShot("screenshots/flight.png", "PNG");',
            # The counters start with the first call, which draws a frame for them: both report the world.
            # The client effects in the connection's group beside the ghosts: emitters, explosions, debris
            # and splashes, as many as the shots have made just then, counted in the same step as the
            # ghosts (the blasts' debris come and go within a step).
            'metrics(); echo("client effects " @ clientEffectCount());',
            'metrics(); echo("client effects " @ clientEffectCount());',
            "toggleFps(1);",
            'echo("fps line " @ PlayFps.isVisible() @ " [" @ PlayFps.getValue() @ "]");',
            # In front of the sails' hub, 30 units off.
            "ClientGroup.getObject(0).camera.setTransform(missionLookAt("
            'VectorAdd(Windmill.getPosition(), "-2 -30 14"), VectorAdd(Windmill.getPosition(), "0 0 14"), 0));',
            'schedule(1000, 0, screenShot, "screenshots/sails1.png", "PNG");',
            'schedule(1500, 0, screenShot, "screenshots/sails2.png", "PNG");',
        ], steps_at_end=20)
        # The frames on the way to the pictures are not drawn (the flight draws its last ones).
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        try:
            out = result.stdout
            self.assertEqual(result.returncode, 0, out + result.stderr)
            self.assertIn("Control object set.", out)
            self.assertNotRegex(out, r"Journal playback:|Could not locate|failed to load")

            frame = demoFlight.shrink(demoFlight.read_png(os.path.join(cwd, "screenshots", "flight.png")), 4)
            if os.environ.get("KAVREL_UPDATE_REFERENCES") == "1":
                demoFlight.write_png(REFERENCE, *frame)
                print("wrote " + os.path.normpath(REFERENCE))
            else:
                mean, far = demoFlight.difference(frame, demoFlight.read_png(REFERENCE))
                if mean > MEAN_TOLERANCE or far > FAR_SHARE:
                    demoFlight.write_png(os.path.join(os.getcwd(), "demoFlight-actual.png"), *frame)
                self.assertLessEqual(mean, MEAN_TOLERANCE, "mean difference; the frame is in demoFlight-actual.png")
                self.assertLessEqual(far, FAR_SHARE, "pixels far off; the frame is in demoFlight-actual.png")

            lines = re.findall(r"^frame \S+ ms .*$", out, re.M)
            self.assertEqual(len(lines), 2, out)
            effects = [int(n) for n in re.findall(r"(?m)^client effects (\d+)$", out)]
            self.assertEqual(len(effects), 2, out)
            self.assertTrue(all(n >= 1 for n in effects), effects)
            for line in lines:
                counts = re.search(r"triangles (\d+) \(terrain (\d+), interiors (\d+), shapes (\d+), other (\d+)\); "
                                   r"ghosts (\d+) \((\d+) scoped\)$", line)
                self.assertIsNotNone(counts, line)
                total, terrain, interiors, shapes, other, ghosts, scoped = map(int, counts.groups())
                self.assertEqual(total, terrain + interiors + shapes + other)
                self.assertGreater(terrain, 0, line)
                self.assertGreater(shapes, 0, line)
            # The mission area, sky, sun, terrain, lake, building, the wind's emitter, the windmill (its
            # sails' sound its own), three crates, flag,
            # the box to pick up, the test field's turret, dropped box, target markers on the field and in
            # the lake, the crate by the field's target and the lamp, the building's smoke node, the
            # door's lamp, the two lamps inside the building, the lake's sign, the rain, the storm over
            # the hills, the distant storm, the sun flare, the grass, the bushes and the rocks'
            # replicators, the camera, the client's player, the four bots, the skirmish's six spawn
            # spheres, three health packs and three ammo boxes, the ten crates heaped by the field, the four vehicle
            # blockers round the building and the four vehicles (a car, a flyer, a hovercraft and the car
            # lapping the lake), with the turret's shots
            # while they fly (two at times: the arc into the lake outlasts the two seconds between
            # shots, or none for a moment; one fewer as the shots' phase falls); beside them the
            # client effects (the smoke node's emitter,
            # the players' water emitters and the blasts' debris among them); the camera and the shapes
            # near it are scoped.
            self.assertIn(ghosts - effects.pop(0), (66, 67, 68, 69, 70), line)
            self.assertGreaterEqual(scoped, 1)
            self.assertLess(scoped, ghosts)
            self.assertRegex(out, r"(?m)^fps line 1 \[FPS [0-9.]+ \([0-9.]+ ms\)\]$")

            # The hub is at the picture's centre: the sails sweep the 100 x 100 pixels round it.
            sails = [centre(demoFlight.read_png(os.path.join(cwd, "screenshots", "sails%d.png" % i)), 50)
                     for i in (1, 2)]
            self.assertGreater(demoFlight.difference(*sails)[1], 0.02)
        finally:
            holder.cleanup()


    def test_play_opens_the_world_and_escape_returns_to_the_start_screen_twice(self):
        flight = demoFlight.Flight()
        flight.wait(5)
        # The HUD's score and ammo lines: the server's first one may come before the view shows.
        state = ('echo("%s " @ PlayView.isVisible() @ StartPanel.isVisible() @ Canvas.isCursorOn() @ " " @ '
                 '$Server::Running @ " " @ isObject(ServerConnection) @ " [" @ PlayScoreLine.getValue() @ "|" @ '
                 'PlayAmmo.getValue() @ "]");')
        # Bots that fight could kill the player before its line is read.
        flight.console("skirmishBotsFight(false);")
        for _ in range(2):
            flight.console("StartPlayButton.performClick();")
            flight.arrive()
            flight.console(state % "flying")
            flight.console("escapeFromKey(1);")
            flight.wait(5)
            flight.console(state % "left")
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(), option="-run",
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        shown = re.findall(r"(?m)^(?:flying|left) .*$|^Control object set\.$", result.stdout)
        # In the world: the view without the panel, the cursor off for mouse look, the server running.
        once = ["Control object set.", "flying 100 1 1 [Kills 0 of 10|Blaster 12 / 48]", "left 011 0 0 [|]"]
        self.assertEqual(shown, once * 2, result.stdout)


    def test_the_crates_by_the_test_field_settle_and_the_turrets_shots_push_them(self):
        flight = demoFlight.Flight()
        # The turret is held while the heap settles; then its shots reach the crates. The bots do not
        # fight: their shots would knock the heap about at times of their own.
        flight.console("package holdTurret { function turretTimer() {} }; activatePackage(holdTurret); "
                       "skirmishBotsFight(false);")
        flight.arrive()
        # Each line: how many crates there are, how many are still, and how many moved since the last.
        flight.console('function crateCount() { %n = 0; %still = 0; %moved = 0; '
                       'for (%i = 0; %i < MissionGroup.getCount(); %i++) { %o = MissionGroup.getObject(%i); '
                       'if (%o.isMemberOfClass("RigidShape")) { %n++; '
                       'if (VectorLen(%o.getVelocity()) < 0.05) %still++; '
                       'if ($T::at[%o] !$= "" && VectorDist($T::at[%o], %o.getPosition()) > 0.1) %moved++; '
                       '$T::at[%o] = %o.getPosition(); } } '
                       'echo("crates " @ %n @ " still " @ %still @ " moved " @ %moved); }')
        flight.wait(120)
        flight.console("crateCount();")
        flight.console("deactivatePackage(holdTurret); turretTimer();")
        flight.wait(60)
        flight.console("crateCount();")
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        counts = [tuple(int(g) for g in found) for found in
                  re.findall(r"crates (\d+) still (\d+) moved (\d+)", result.stdout)]
        self.assertEqual(len(counts), 2, result.stdout)
        self.assertEqual(counts[0], (10, 10, 0))
        self.assertEqual(counts[1][0], 10)
        self.assertGreater(counts[1][2], 0)

    def test_a_crate_asleep_on_a_standing_crate_falls_when_that_one_is_deleted(self):
        flight = demoFlight.Flight()
        # Nothing else comes near: the turret holds, the bots neither fight nor walk the path.
        flight.console("package holdTurret { function turretTimer() {} }; activatePackage(holdTurret); "
                       "skirmishBotsFight(false);")
        flight.arrive()
        flight.console("for ($i = 0; $i < 4; $i++) if (isObject(\"PathBot\" @ $i)) (\"PathBot\" @ $i).delete();")
        # A loose crate dropped onto the first of the three standing crates by the flag. (A journal's
        # console line holds at most 512 bytes.)
        flight.console('$at = missionGround("-340 200"); for ($i = 0; $i < MissionGroup.getCount(); $i++) { '
                       '$o = MissionGroup.getObject($i); if ($o.getClassName() $= "StaticShape" && '
                       '$o.getDataBlock() == CrateShape.getId() && VectorDist($o.getPosition(), $at) < 0.5) '
                       '$T::base = $o; } $T::box = $T::base.getWorldBox();')
        flight.console('$T::crate = new RigidShape() { dataBlock = DemoCrateBody; position = '
                       'getWords($T::base.getPosition(), 0, 1) SPC getWord($T::box, 5) + 1; }; '
                       'MissionGroup.add($T::crate); echo("base from " @ getWord($T::box, 2) @ " to " @ getWord($T::box, 5));')
        crate_line = ('echo("crate at " @ getWord($T::crate.getPosition(), 2) @ " speed " @ '
                      'VectorLen($T::crate.getVelocity()));')
        flight.wait(30)
        flight.console(crate_line)
        flight.console("$T::base.delete();")
        flight.wait(20)
        flight.console(crate_line)
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        base = re.search(r"base from (\S+) to (\S+)", result.stdout)
        self.assertIsNotNone(base, result.stdout)
        bottom, top = float(base.group(1)), float(base.group(2))
        crates = [(float(z), float(v)) for z, v in re.findall(r"crate at (\S+) speed (\S+)", result.stdout)]
        self.assertEqual(len(crates), 2, result.stdout)
        (on_base, still), (after, _) = crates
        # Settled on the standing crate, its centre above that one's top ...
        self.assertGreater(on_base, top)
        self.assertLess(still, 0.05)
        # ... and down on the ground two seconds after that one went.
        self.assertLess(after, on_base - 0.8 * (top - bottom), result.stdout)

    def test_the_start_screen_takes_clicks_while_its_intro_plays_and_a_click_or_any_key_skips_it(self):
        flight = demoFlight.Flight()

        def point_at(control, state):
            """The cursor onto the middle of `control` (a child of the start panel), then the state."""
            flight.console(f'$c = {control}; Canvas.setCursorPos((getWord(StartPanel.getPosition(), 0) + '
                           'getWord($c.getPosition(), 0) + getWord($c.getExtent(), 0) / 2) SPC '
                           '(getWord(StartPanel.getPosition(), 1) + getWord($c.getPosition(), 1) + '
                           'getWord($c.getExtent(), 1) / 2));' + state)

        state = 'echo("state " @ isObject(IntroVideo) @ OptionsDlg.isAwake() @ StartPanel.isVisible());'
        # The journal's start ended the intro (its video runs on the real clock): it starts again.
        flight.console("startIntro();")
        flight.wait(2)
        # A button takes the click while the intro plays; the intro gives way to the dialog.
        point_at("StartOptionsButton", state)
        flight.events += [demoFlight.click(True), demoFlight.click(False)]
        flight.wait(3)
        flight.console(state + " Canvas.popDialog(OptionsDlg);")
        # A click on the intro skips it, and so does a key.
        flight.console("startIntro();")
        point_at("IntroVideoArea", state)
        flight.events += [demoFlight.click(True), demoFlight.click(False)]
        flight.wait(1)
        flight.console(state)
        # A letter, and escape, which without the intro leaves the start screen (and quits).
        for code in (demoFlight.KEY_A, demoFlight.KEY_ESCAPE):
            flight.console("startIntro(); " + state)
            flight.events += [demoFlight.key(code, True), demoFlight.key(code, False)]
            flight.wait(1)
            flight.console(state)
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(), size=(800, 600),
                                                option="-run")
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(re.findall(r"(?m)^state (\d+)$", result.stdout),
                         ["101", "011", "101", "001", "101", "001", "101", "001"], result.stdout)

    def test_r_brings_a_storm_with_lightning_and_r_again_lets_it_pass(self):
        key_r = 50
        flight = demoFlight.Flight()
        flight.arrive()
        storm = 'echo("storm " @ HillStorm.strikesPerMinute @ " " @ $Mission::storm);'
        flight.console(storm)
        for _ in range(2):
            flight.events += [demoFlight.key(key_r, True), demoFlight.key(key_r, False)]
            flight.wait(10)
            flight.console(storm)
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertEqual(re.findall(r"(?m)^storm .*$|^Chat: .*storm.*$", out),
                         ["storm 0 0", "Chat: A storm is coming.", "storm 10 1", "Chat: The storm passes.",
                          "storm 0 0"], out)
        self.assertNotRegex(out, r"(?i)precipitation|lightning.*(error|invalid)")

    def test_frame_skip_n_draws_one_frame_in_n(self):
        # Thirty steps drawn with "$frameSkip" 1, then thirty with 3: a third as many 3D views drawn,
        # whatever frame the count stands at when the setting changes.
        count = 'echo("drawn %s " @ $TSControl::frameCount - $f0); $f0 = $TSControl::frameCount;'
        flight = demoFlight.Flight()
        flight.arrive()
        flight.console("$frameSkip = 1; $f0 = $TSControl::frameCount;")
        flight.wait(29)
        flight.console((count % "all") + " $frameSkip = 3;")
        flight.wait(29)
        flight.console(count % "third")
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        drawn = {tag: int(n) for tag, n in re.findall(r"(?m)^drawn (\w+) (\d+)$", result.stdout)}
        self.assertEqual(sorted(drawn), ["all", "third"], result.stdout)
        self.assertGreater(drawn["third"], 0, result.stdout)
        self.assertEqual(drawn["all"] % 30, 0, result.stdout)
        self.assertEqual(drawn["all"], 3 * drawn["third"], result.stdout)

    def test_the_up_arrow_raises_the_view_and_the_down_arrow_lowers_it(self):
        key_up, key_down = 16, 18
        flight = demoFlight.Flight()
        flight.console("skirmishBotsFight(false);")
        flight.arrive()
        # The height of the player's line of sight, a unit vector: 0 looks level, 1 straight up.
        eye = 'echo("eye %s " @ getWord(ServerConnection.getControlObject().getEyeVector(), 2));'
        flight.console(eye % "start")
        flight.hold([key_up], 3)
        flight.console(eye % "up")
        flight.hold([key_down], 6)
        flight.console(eye % "down")
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        eye = {tag: float(z) for tag, z in re.findall(r"(?m)^eye (\w+) (\S+)$", result.stdout)}
        self.assertEqual(sorted(eye), ["down", "start", "up"], result.stdout)
        # About a third of a turn's worth of pitch each way (0.05 a tick for some nine ticks).
        self.assertGreater(eye["up"], eye["start"] + 0.2, result.stdout)
        self.assertLess(eye["down"], eye["start"] - 0.2, result.stdout)

    def test_p_flies_the_loop_g_picks_up_the_box_within_reach_and_the_door_lets_the_camera_be(self):
        key_g, key_p = 39, 48
        flight = demoFlight.Flight()
        # Bots that fight would kill the player (no box picked up) and fill the chat with their kills.
        flight.console("skirmishBotsFight(false);")
        flight.arrive()
        flight.observe()
        where = ('echo("view " @ ServerConnection.getControlObject().getClassName() @ " " @ '
                 'ServerConnection.getControlObject().getPosition());')
        for steps in (0, 20, 20):
            if steps == 0:
                flight.events += [demoFlight.key(key_p, True), demoFlight.key(key_p, False)]
            flight.wait(steps or 5)
            flight.console(where)
        flight.events += [demoFlight.key(key_p, True), demoFlight.key(key_p, False)]
        flight.wait(5)
        flight.console(where)
        for place in ('"0 -60 2"', '"0 -6 2"'):
            flight.console("ClientGroup.getObject(0).camera.setTransform(missionLookAt("
                           "VectorAdd(DemoBox.getPosition(), %s), DemoBox.getPosition(), 0.2));" % place)
            flight.wait(3)
            flight.events += [demoFlight.key(key_g, True), demoFlight.key(key_g, False)]
            flight.wait(5)
            flight.console('echo("box hidden " @ DemoBox.isHidden());')
        # In the doorway, then well in front of it: the door's trigger takes no notice of a camera.
        for place in ('"2 -2 2"', '"2 -20 2"'):
            flight.console("ClientGroup.getObject(0).camera.setTransform(missionLookAt("
                           "VectorAdd(BuildingDoor.getPosition(), %s), DemoBuilding.getPosition(), 0));" % place)
            flight.wait(5)
        # The sunlit brick beside the door, under the door's lamp.
        flight.console("ClientGroup.getObject(0).camera.setTransform(missionLookAt(VectorAdd(BuildingDoor.getPosition(), "
                       "\"-1 -7 1.5\"), VectorAdd(BuildingDoor.getPosition(), \"-1 0 3\"), 0));")
        flight.wait(5)
        flight.console('screenShot("screenshots/wall.png", "PNG");')
        flight.wait(2)
        flight.console("quit();")
        flight.wait(3)
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        wall = demoFlight.read_png(os.path.join(cwd, "screenshots", "wall.png"))
        holder.cleanup()
        # The brick reads as brick, not washed out to a yellow-white glow: its mean over the
        # wall's lower band (below the window, left of the doorway) stays red, green well below it.
        rows = wall[2][wall[1] * 19 // 36:wall[1] * 49 // 72]
        red, green = ([sum(line[x * 3 + k] for line in rows for x in range(wall[0] * 7 // 12)) /
                       (len(rows) * (wall[0] * 7 // 12)) for k in (0, 1)])
        self.assertLess(green, 140, (red, green))
        self.assertLess(green, red * 0.6, (red, green))
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        views = re.findall(r"(?m)^view (\w+) (\S+ \S+ \S+)$", out)
        self.assertEqual([kind for kind, _ in views], ["PathCamera"] * 3 + ["Camera"], out)
        # The loop camera flies; back on its own camera the view is where that camera was left.
        self.assertEqual(len({place for _, place in views[:3]}), 3)
        self.assertEqual(views[3][1], "-170 140 105")
        self.assertEqual(re.findall(r"(?m)^box hidden \d$|^Chat: .*$", out)[1:],
                         ["Chat: Nothing to pick up here.", "box hidden 0",
                          "Chat: Player 1 picked up a box.", "box hidden 1"])
        # The observer camera in the doorway enters no trigger: only players and vehicles do.
        self.assertEqual(re.findall(r"(?m)^\w+ \d+ (?:entered|left) BuildingDoor\.$", out), [])

    def test_at_640_by_480_the_hud_keeps_apart_and_h_says_what_it_turned(self):
        key_h = 40
        hud = ("PlayHelpBar", "PlayClock", "PlayAltitudeBar", "PlayFps", "PlayScoreLine", "PlayLeaderLine", "PlayAmmo",
               "PlayHealthBar", "PlayEnergyBar", "ChatHud")
        flight = demoFlight.Flight()
        # The test field's box stays put, with the lamp that rides beside it (its first hop would come
        # as the mission arrives), and the turret's shots and their blasts do not light its ground.
        flight.console("cancel($Mission::boxHopTimer); cancel($Mission::turretTimer); skirmishBotsFight(false);")
        flight.arrive()
        flight.draw_every_frame()
        flight.observe()
        # Falling rain, the turret's shots and blasts and the bots walking round the field would change
        # pixels between the two pictures, and so would the player, spawned at any of the spheres.
        flight.console("Rain.setPercentage(0); ClientGroup.getObject(0).player.setHidden(true);")
        flight.console("package holdTurret { function turretTimer() {} }; activatePackage(holdTurret);"
                       "for ($i = 0; $i < 4; $i++) if (isObject(\"PathBot\" @ $i)) (\"PathBot\" @ $i).delete();")
        flight.console("toggleFps(1);")
        for name in hud:
            flight.console('echo("rect %s " @ %s.getGlobalPosition() SPC %s.getExtent());' % (name, name, name))
        flight.console('echo("graph " @ PlayFrameGraph.getGlobalPosition() SPC PlayFrameGraph.getExtent());')
        # Over the test field's box. The grass, bushes and rocks would cover the ground the shadow falls on.
        flight.console("ValleyGrass.delete(); ValleyBushes.delete(); SlopeRocks.delete();")
        flight.wait(20)
        flight.console("ClientGroup.getObject(0).camera.setTransform(missionLookAt("
                       'VectorAdd(DroppedBox.getPosition(), "0 -8 5"), DroppedBox.getPosition(), 0.5));')
        flight.wait(5)
        for picture in ("shadowsOn", "shadowsOff"):
            flight.console('screenShot("screenshots/%s.png", "PNG");' % picture)
            flight.events += [demoFlight.key(key_h, True), demoFlight.key(key_h, False)]
            # The pictures are a whole turn of the box (3 s) apart: it and its lamp stand alike in both.
            flight.wait(28)
            flight.console('echo("shadows " @ $pref::LightManager::vgUseDynamicShadows);')
        flight.console("quit();")
        flight.wait(3)
        # The frames while the world arrives are not drawn.
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, flight.data(), size=(640, 480),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        out = result.stdout
        try:
            self.assertEqual(result.returncode, 0, out + result.stderr)
            on, off = (demoFlight.read_png(os.path.join(cwd, "screenshots", n + ".png"))
                       for n in ("shadowsOn", "shadowsOff"))
        finally:
            holder.cleanup()
        rects = {m.group(1): tuple(map(int, m.group(2).split()))
                 for m in re.finditer(r"(?m)^rect (\w+) (-?\d+ -?\d+ \d+ \d+)$", out)}
        self.assertEqual(sorted(rects), sorted(hud), out)
        graph = re.search(r"(?m)^graph (-?\d+ -?\d+ \d+ \d+)$", out)
        self.assertIsNotNone(graph, out)
        # The world's pixels only: the HUD over it changes between the pictures by itself (the frame
        # rate and its graph with the machine's load, the clock, the chat's lines).
        width, height = on[0], on[1]
        world = [[True] * width for _ in range(height)]
        for x0, y0, w, h in list(rects.values()) + [tuple(map(int, graph.group(1).split()))]:
            for y in range(max(y0, 0), min(y0 + h, height)):
                world[y][max(x0, 0):min(x0 + w, width)] = [False] * (min(x0 + w, width) - max(x0, 0))

        # The box's shadow darkens the ground beside it (the box turns and is blue: green ground only),
        # by 40 levels over the three channels: the lit grass is about two thirds as bright as it was
        # when it washed out (60 then).
        def darkened(a, b):
            rows_a, rows_b = a[2], b[2]
            count = 0
            for y in range(height):
                for x in range(width):
                    p, q = rows_a[y][x * 3:x * 3 + 3], rows_b[y][x * 3:x * 3 + 3]
                    count += world[y][x] and p[1] > p[2] and q[1] > q[2] and sum(q) - sum(p) > 40
            return count
        # Far more ground is darker with shadows than without (the box's turn between the pictures
        # darkens a few pixels either way).
        shaded, lit = darkened(on, off), darkened(off, on)
        self.assertGreater(shaded, 300)
        self.assertGreater(shaded, 10 * lit, (shaded, lit))
        for name, (x, y, w, h) in rects.items():
            self.assertTrue(x >= 0 and y >= 0 and x + w <= 640 and y + h <= 480, (name, rects[name]))
        names = sorted(rects)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                ax, ay, aw, ah = rects[a]
                bx, by, bw, bh = rects[b]
                apart = ax + aw <= bx or bx + bw <= ax or ay + ah <= by or by + bh <= ay
                self.assertTrue(apart, "%s %s overlaps %s %s" % (a, rects[a], b, rects[b]))
        # Each press turns the shadows over and says so in the chat area.
        self.assertEqual(re.findall(r"(?m)^shadows (\d)$", out), ["0", "1"], out)
        said = re.findall(r"(?m)^Chat: (Shadows .*)$", out)
        self.assertEqual(len(said), 2, out)
        self.assertTrue(said[0].startswith("Shadows off") and said[1].startswith("Shadows on"), said)


    def test_fly_and_shot_save_the_world_and_say_where(self):
        with tempfile.TemporaryDirectory() as root:
            # From a demo folder as scripts/run.sh leaves it, with its copies of the built content.
            played = demoFlight.game_copy(os.path.join(root, "played"), GAME_DIR, CONTENT_DIR)
            cwd = demoFlight.game_copy(root, played, CONTENT_DIR)
            # Only the picture is looked at, which the shot draws itself: the frames before it are
            # drawn at most every 100 ms (one on every pass of the loop took most of this test's time).
            with open(os.path.join(cwd, "prefs.cs"), "w") as f:
                f.write("$pref::timeManagerProcessInterval = 100;\n")
            result = subprocess.run([KAVREL, "-fly", "-shot", "screenshots/first.png"], cwd=cwd, capture_output=True,
                                    text=True, timeout=300, env=demoFlight.offscreen_environment())
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            path = os.path.join(cwd, "screenshots", "first.png")
            self.assertIn("Screenshot saved to " + path, result.stdout.splitlines())
            width, height, rows = demoFlight.read_png(path)
            self.assertEqual((width, height), (800, 600))
            # The world, not the start screen's flat panel: many colours.
            self.assertGreater(len(set(rows[height // 2][i:i + 3] for i in range(0, width * 3, 3))), 100)


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
    rest = programSupport.shard_arguments(DemoFlight, sys.argv[4:])
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
