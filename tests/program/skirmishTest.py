#!/usr/bin/env python3
"""The valley's skirmish on a dedicated server, typed to through its console, with a client program
joined over loopback: a kill scores for the shooter and a death for the victim, whose corpse lies
nameless a while and then goes, while the victim comes back alive at a spawn sphere; a death by
one's own hand (a fall, one's own blast, drowning in the lake) costs a point; the round ends at the
limit, everyone is told, and a new one starts with the scores at nought; a health pack taken by
touching it heals and comes back; the joined client sees the fighters by their names and the dead
fall nameless, its score board lists every fighter by kills, with the bots' "bot" for a ping, and
its HUD lines follow the score. And in a journal replayed by the program: Tab held shows the score
board, let go hides it; X switches between the eye and the view from behind.

The bots are held still (their brains not started), so that only the kills typed here score.

Usage: skirmishTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
from programSupport import ConsoleProgram, copy_game, free_port  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 90  # seconds; every wait is bounded, generously for sanitizer builds on a loaded machine
BOTS = ["Rook", "Vesper", "Moss", "Tally"]
# No bot gets a brain: each stands where it spawns.
HOLD_BOTS = ("package holdBots { function startBot(%bot) {} }; activatePackage(holdBots);"
             "for ($i = 0; $i < 4; $i++) stopBot(\"PathBot\" @ $i);")


class Program(ConsoleProgram):
    """A kavrel program in `folder` with `args`, typed to through its console."""

    def __init__(self, folder, args, env):
        super().__init__([KAVREL] + args + ["-console"], folder, env, WAIT)


def environment():
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", CI="true",
               KAVREL_ALLOW_INSTANCES="1")
    env.pop("DISPLAY", None)
    return env


def record(name):
    """A script expression: "kills deaths" of the record named `name`."""
    return ('skirmishRecordLine("%s")' % name)


# Typed into the server once: the records' scores by name.
RECORD_LINE = ("function skirmishRecordLine(%name) { for (%i = 0; %i < SkirmishRecords.getCount(); %i++) {"
               " %r = SkirmishRecords.getObject(%i); if (%r.name $= %name) return %r.kills SPC %r.deaths; }"
               " return \"none\"; }")
# Typed into the client, one line each (the console's line holds about 500 characters): the names over
# the heads of the players it holds ghosts of, and its nameless dead.
GHOSTS = ("function ghostNames() { %n = \"\"; for (%i = 0; %i < ServerConnection.getCount(); %i++) {"
          " %o = ServerConnection.getObject(%i); if (%o.isMemberOfClass(\"Player\") && %o.getShapeName() !$= \"\")"
          " %n = %n @ \",\" @ %o.getShapeName(); } return %n; }",
          "function ghostDead() { %n = 0; for (%i = 0; %i < ServerConnection.getCount(); %i++) {"
          " %o = ServerConnection.getObject(%i); if (%o.isMemberOfClass(\"Player\") && %o.getState() $= \"Dead\""
          " && %o.getShapeName() $= \"\") %n++; } return %n; }")
# How far a bot stands from the nearest spawn sphere's centre, less that sphere's radius.
SPHERE_GAP = ("function sphereGap(%bot) { %best = 1e9; for (%i = 0; %i < SkirmishSpheres.getCount(); %i++) {"
              " %s = SkirmishSpheres.getObject(%i); %d = VectorDist(getWords(%bot.getPosition(), 0, 1) SPC 0,"
              " getWords(%s.getPosition(), 0, 1) SPC 0) - %s.radius; if (%d < %best) %best = %d; } return %best; }")
CORPSES = ("function corpseCount() { %n = 0; for (%i = 0; %i < SkirmishGroup.getCount(); %i++)"
           " if (SkirmishGroup.getObject(%i).getState() $= \"Dead\") %n++; return %n; }"
           "function firstCorpse() { for (%i = 0; %i < SkirmishGroup.getCount(); %i++)"
           " if (SkirmishGroup.getObject(%i).getState() $= \"Dead\") return SkirmishGroup.getObject(%i); return 0; }")


class Skirmish(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.dir.name, "game")
        copy_game(GAME_DIR, self.folder)
        shutil.copytree(CONTENT_DIR, os.path.join(self.folder, "content"))
        shutil.copytree(os.path.join(CONTENT_DIR, "common"), os.path.join(self.folder, "common"))
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.quit()
        self.dir.cleanup()

    def start(self, args):
        program = Program(self.folder, args, environment())
        self.programs.append(program)
        return program

    def server(self):
        port = free_port(socket.SOCK_DGRAM)
        server = self.start(["-dedicated", "-mission", "valley", "-port", str(port)])
        server.wait_for(r"^Skirmish round 1: first to 10 kills\.$")
        server.wait_for(r"Dedicated server ready\.")
        for line in (HOLD_BOTS, RECORD_LINE, SPHERE_GAP, CORPSES):
            server.type(line)
        return server, port

    def test_kills_deaths_respawns_rounds_and_items_on_the_server(self):
        # The operator's settings in prefs.cs hold: the corpses lie until the new round clears them,
        # and a taken item stays away until the test brings it back (a loaded machine could
        # otherwise take longer than their times to reach the checks below).
        with open(os.path.join(self.folder, "prefs.cs"), "w") as prefs:
            prefs.write("$Skirmish::itemRespawnMs = 600000;\n$Skirmish::corpseMs = 600000;\n")
        server, _ = self.server()
        self.assertEqual([server.ask("PathBot%d.getShapeName()" % i, "NAME") for i in range(4)], BOTS)
        server.type("$Skirmish::scoreLimit = 2;")

        # Rook shoots Vesper dead: a kill for Rook, a death for Vesper, a notice to everyone.
        after = server.mark()
        server.type('PathBot1.damage(PathBot0, PathBot1.getPosition(), 1000, "Blaster");')
        server.wait_for(r"^Rook killed Vesper\.$", after)
        self.assertEqual(server.ask(record("Rook"), "ROOK"), "1 0")
        self.assertEqual(server.ask(record("Vesper"), "VESPER"), "0 1")
        # The corpse lies there without the bot's name; the bot comes back alive at a sphere.
        self.assertEqual(server.ask("corpseCount()", "CORPSES"), "1")
        self.assertEqual(server.poll("isObject(PathBot1)", "BACK", "1"), "1", server.output())
        self.assertEqual(server.ask("PathBot1.getState()", "STATE"), "Move")
        self.assertEqual(server.ask("PathBot1.getShapeName()", "NAME1"), "Vesper")
        self.assertLessEqual(float(server.ask("sphereGap(PathBot1)", "GAP")), 0.0)
        self.assertEqual(server.ask("PathBot1.getDamageLevel()", "HEALTH"), "0")

        # A fall from 60 metres is Moss's own doing: a death and a point off. Onto the level floor of a
        # sphere: landing on a slope, where Moss may have spawned, takes only part of the speed.
        after = server.mark()
        server.type('PathBot2.setTransform(VectorAdd(SkirmishSpheres.getObject(0).getPosition(), "0 0 60") '
                    'SPC "0 0 1 0");')
        server.wait_for(r"^Moss fell to death\.$", after)
        self.assertEqual(server.ask(record("Moss"), "MOSS"), "-1 1")
        self.assertEqual(server.ask(record("Rook"), "ROOK2"), "1 0")

        # A health pack heals a hurt bot that touches it, and is gone until it comes back.
        server.type('PathBot3.damage(0, PathBot3.getPosition(), 60, "Impact");'
                    '$pack = SkirmishItems.getObject(0);'
                    'PathBot3.setTransform(VectorSub($pack.getPosition(), "0 0 0.6") SPC "0 0 1 0");')
        self.assertEqual(server.poll("$pack.isHidden()", "TAKEN", "1"), "1", server.output())
        self.assertEqual(server.ask("PathBot3.getDamageLevel()", "HEALED"), "10")
        self.assertEqual(server.ask("getScheduleDuration($pack.respawnTimer)", "RETURNS"), "600000")
        server.type('PathBot3.setTransform(VectorAdd($pack.getPosition(), "30 0 0") SPC "0 0 1 0");'
                    "restoreItem($pack);")
        self.assertEqual(server.poll("$pack.isHidden()", "RETURNED", "0"), "0", server.output())
        self.assertEqual(server.ask("isEventPending($pack.respawnTimer)", "CANCELLED"), "0")

        # Tally's own blast, and Tally held under the lake until drowned: a point off each time.
        after = server.mark()
        server.type('PathBot3.damage(PathBot3, PathBot3.getPosition(), 1000, "Blaster");')
        server.wait_for(r"^Tally was killed by their own hand\.$", after)
        self.assertEqual(server.poll("isObject(PathBot3)", "TALLYBACK", "1"), "1")
        # The lake lifts a swimmer to its surface: the test holds Tally down at the marker, 3 under.
        server.type("$Skirmish::breathMs = 1000; $Skirmish::drownDamage = 50; $tally = PathBot3.getId();"
                    'function holdUnder() { if (!isObject($tally) || $tally.getState() $= "Dead") return; '
                    '$tally.setTransform(LakeTarget.getPosition() SPC "0 0 1 0"); $tally.setVelocity("0 0 0"); '
                    'schedule(100, 0, holdUnder); } holdUnder();')
        server.wait_for(r"^Tally drowned\.$", after)
        self.assertEqual(server.ask(record("Tally"), "TALLY"), "-2 2")

        # Rook's second kill reaches the limit: the round ends, and a new one starts at nought.
        self.assertEqual(server.poll("isObject(PathBot2)", "MOSSBACK", "1"), "1")
        after = server.mark()
        server.type('PathBot2.damage(PathBot0, PathBot2.getPosition(), 1000, "Blaster");')
        server.wait_for(r"^Rook wins round 1 with 2 kills\.", after)
        server.wait_for(r"^Round 2 begins: first to 2 kills\.$", after)
        for name in BOTS:
            self.assertEqual(server.ask(record(name), "RESET"), "0 0", name)
        for i in range(4):
            self.assertEqual(server.ask("PathBot%d.getState()" % i, "ALIVE"), "Move", i)
        self.assertEqual(server.ask("corpseCount()", "NOCORPSES"), "0")

    def test_a_joined_client_sees_the_score_board_and_its_score_line(self):
        server, port = self.server()
        client = self.start(["-connect", "IP:127.0.0.1:%d" % port])
        # Its window drew a frame on every pass of its loop, a millisecond apart, while the test waits
        # on the server's kills and messages: one at most every 100 ms is plenty, as no picture is
        # looked at (each software-drawn frame of the valley is tens of milliseconds of a processor).
        client.type("$pref::timeManagerProcessInterval = 100;")
        client.wait_for(r"^Control object set\.$")
        server.wait_for(r"^Datablocks loaded by Player 1\.$")
        # The client sees the bots by their names, and its own player by its name too.
        for line in GHOSTS:
            client.type(line)
        names = client.ask("getSubStr(ghostNames(), 1, 200)", "NAMES")
        deadline = time.time() + WAIT
        while sorted(names.split(",")) != sorted(BOTS + ["Player 1"]) and time.time() < deadline:
            time.sleep(0.25)
            names = client.ask("getSubStr(ghostNames(), 1, 200)", "NAMES")
        self.assertEqual(sorted(names.split(",")), sorted(BOTS + ["Player 1"]))
        # The client's player is a fighter that spawned at a sphere.
        self.assertEqual(server.ask("ClientGroup.getObject(0).player.getShapeName()", "PLAYER"), "Player 1")
        self.assertLessEqual(float(server.ask("sphereGap(ClientGroup.getObject(0).player)", "GAP")), 0.0)

        # The dead stay dead, and their corpses lie, until the test is done with them: on a loaded
        # machine the checks below could otherwise come after the respawn or the corpses' fading (the
        # other test sees the respawn's timer; the end of this one a corpse's fading).
        server.type("$Skirmish::respawnMs = 600000; $Skirmish::corpseMs = 600000;")
        # However soon after its spawn the player is shot (spawn protection: botDifficultyTest.py).
        server.type("ClientGroup.getObject(0).player.protectedUntil = 0;")
        after = client.mark()
        server.type('PathBot1.damage(PathBot0, PathBot1.getPosition(), 1000, "Blaster");'
                    'ClientGroup.getObject(0).player.damage(PathBot3, "0 0 0", 1000, "Blaster");')
        client.wait_for(r"^Chat: Rook killed Vesper\.$", after)
        client.wait_for(r"^Chat: Tally killed Player 1\.$", after)
        # A shot that lands after its shooter fell still scores for the shooter.
        server.type('PathBot2.damage(firstCorpse(), PathBot2.getPosition(), 1000, "Blaster");')
        client.wait_for(r"^Chat: Vesper killed Moss\.$", after)
        # The client sees the three dead fall, nameless.
        self.assertEqual(client.poll("ghostDead()", "DEAD", "3"), "3", client.output())
        # While dead the client looks at its corpse from the observer camera.
        self.assertEqual(server.ask("(ClientGroup.getObject(0).getControlObject() == ClientGroup.getObject(0).camera)",
                                    "OBSERVER"), "1")
        self.assertEqual(client.poll("PlayLeaderLine.getValue()", "LEADER", "Leader Rook 1"), "Leader Rook 1")
        self.assertEqual(client.ask("PlayScoreLine.getValue()", "SCORE"), "Kills 0 of 10")

        # Tab held: the rows by kills, then deaths (equals as they joined); a client's ping is a number,
        # a bot's "bot".
        client.type("showScoreBoard(1);")
        self.assertEqual(client.poll("ScoreBoardList.rowCount()", "ROWS", "5"), "5", client.output())
        # The console prints a tab as "^".
        rows = [client.ask("ScoreBoardList.getRowText(%d)" % i, "ROW%d" % i).split("^") for i in range(5)]
        self.assertEqual([row[:3] for row in rows], [["Rook", "1", "0"], ["Tally", "1", "0"], ["Vesper", "1", "1"],
                                                     ["Moss", "0", "1"], ["Player 1", "0", "1"]], rows)
        for row in rows:
            self.assertEqual(len(row), 4, row)
            if row[0] == "Player 1":
                self.assertRegex(row[3], r"^\d+$")
            else:
                self.assertEqual(row[3], "bot")
        self.assertEqual(client.ask("ScoreBoard.isVisible()", "SHOWN"), "1")
        client.type("showScoreBoard(0);")
        self.assertEqual(client.ask("ScoreBoard.isVisible()", "HIDDEN"), "0")

        # The player comes back at a sphere, driving its new fighter again.
        server.type("$T::r = ClientGroup.getObject(0).record; cancel($T::r.respawnTimer); respawnFighter($T::r);")
        self.assertEqual(server.poll("(ClientGroup.getObject(0).getControlObject() == ClientGroup.getObject(0).player)",
                                     "RESPAWNED", "1"), "1", server.output())
        # The three corpses still lie; a corpse of the usual life fades and goes on its own, and
        # the three stay.
        self.assertEqual(server.ask("corpseCount()", "CORPSES"), "3")
        after = server.mark()
        server.type("$Skirmish::corpseMs = 3000; $Skirmish::corpseFadeMs = 1000; $T::rook = PathBot0.getId();"
                    'PathBot0.damage(PathBot3, PathBot0.getPosition(), 1000, "Blaster");')
        server.wait_for(r"^Tally killed Rook\.$", after)
        self.assertEqual(server.poll("isObject($T::rook)", "GONE", "0"), "0", server.output())
        self.assertEqual(server.ask("corpseCount()", "STAY"), "3")
        self.assertNotRegex(client.output(), r"(?m)^(?:Unknown command|Unable to find|.*: Unknown)")
        self.assertNotRegex(server.output(), r"(?m)^(?:Unknown command|Unable to find)")


class SkirmishKeys(unittest.TestCase):
    def test_tab_held_shows_the_score_board_and_x_switches_the_view(self):
        key_tab, key_x = 2, 56
        f = demoFlight.Flight()
        f.arrive()
        # X's switch of the view follows the frames drawn.
        f.draw_every_frame()
        f.console('echo("view " @ ServerConnection.isFirstPerson());')
        f.events.append(demoFlight.key(key_tab, True))
        f.wait(10)
        f.console('echo("board " @ ScoreBoard.isVisible() SPC ScoreBoardList.rowCount());')
        f.events.append(demoFlight.key(key_tab, False))
        f.wait(2)
        f.console('echo("board " @ ScoreBoard.isVisible() SPC ScoreBoardList.rowCount());')
        f.events += [demoFlight.key(key_x, True), demoFlight.key(key_x, False)]
        f.wait(2)
        f.console('echo("view " @ ServerConnection.isFirstPerson());')
        f.console("quit();")
        f.wait(3)
        # The frames while the world arrives are not drawn.
        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                                frame_skip=demoFlight.UNSEEN_FRAMES)
        holder.cleanup()
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        # The player and the four bots, while Tab is down; hidden once it is up.
        self.assertEqual(re.findall(r"(?m)^board (\d \d+)$", out), ["1 5", "0 5"], out)
        views = re.findall(r"(?m)^view (\d)$", out)
        self.assertEqual(len(views), 2, out)
        self.assertNotEqual(views[0], views[1])


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main()
