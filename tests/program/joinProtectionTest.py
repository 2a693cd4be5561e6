#!/usr/bin/env python3
"""A player who joins a host gets the protection the host's own player gets, between two real
processes over loopback. The host plays a mission of its own that the joining client lacks (the
valley saved as another mission with its terrain beside it), so the client is sent the terrain and
lights the world before it first sees it: half a minute. Meanwhile, and for the protection time from
its first look, a bot standing in the open 25 m away neither hurts it nor takes it for its target,
and notices it only a moment after that, as it does the host's own player (botDifficultyTest.py).
Times are the host's simulation time, which a loaded machine does not stretch.

Usage: joinProtectionTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import shutil
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programSupport import ConsoleProgram, copy_game, free_port  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300  # seconds; every wait is bounded, generously for a loaded machine
# The normal difficulty's spawn protection and the moment after it before a bot notices someone new (ms).
PROTECTION, NOTICE = 3000, 2000
# The bot's reaction before its first shot at the normal difficulty (ms).
REACTION = 1200

# On the host: the skirmish's own bots leave, and a bot that sees all round (its field of view is not
# what is tested) stands 25 m from the joined player as soon as that one is in the world; the host's
# own player goes where the bot cannot see it. Every 32 ms the joined player's damage and the bot's
# target are watched; once the bot has fired at it a while, one line says what happened when.
HUNT = r"""
function gz(%xy) { return %xy SPC getTerrainHeight(%xy); }
for ($i = SkirmishRecords.getCount() - 1; $i >= 0; $i--)
{
   $record = SkirmishRecords.getObject($i);
   if ($record.client)
      continue;
   cancel($record.respawnTimer);
   if (isObject($record.fighter))
      $record.fighter.delete();
   $record.delete();
}
$Skirmish::scoreLimit = 1000000;
// A loaded machine may take longer than the game's cap to light the joined world: the cap is not what
// is tested, and past it the joined player's protection would run out before its first look.
$Skirmish::firstLookWaitMs = 3600000;
cancel($Mission::turretTimer);
$Bot::sightCosine = -1;
$host = LocalClientConnection.player;
$host.setTransform(VectorAdd(gz("-100 400"), "0 0 0.5") SPC "0 0 1 0");
echo("host look " @ LocalClientConnection.firstLookAt SPC $host.protectedUntil);

function seesAlongPatrol(%xy, %chest)
{
   for (%s = 0; %s <= 4; %s++)
      for (%f = 0; %f < 2; %f++)
      {
         Hunter.setTransform(gz(getWord(%xy, 0) SPC getWord(%xy, 1) + %s * 0.5) SPC "0 0 1" SPC %f * 3.14159);
         // A line that only grazes the ground on the way is lost to the sway of the walk.
         if (!botClearLine(Hunter.getEyePoint(), %chest) ||
             !botClearLine(Hunter.getEyePoint(), VectorSub(%chest, "0 0 0.3")))
            return false;
      }
   return true;
}

function huntJoiner()
{
   %client = ClientGroup.getObject(ClientGroup.getObject(0) == LocalClientConnection.getId() ? 1 : 0);
   %p = %client.player;
   if (!isObject(%p))
   {
      schedule(32, 0, huntJoiner);
      return;
   }
   $joiner = %client;
   $hunted = %p.getId();
   %at = %p.getPosition();
   // 25 m from the joiner wherever the bot's own eye sees its chest from every point of its patrol
   // (2 m north and back, facing either way): the spawn point is drawn at random, and a hill or a
   // wall in between would hide it for part of the walk (about one spawn point in ten otherwise).
   // The joiner has just spawned half a metre up: the chest looked at is the one it will have
   // standing on the ground below, where the bot must see it for the minute of the watch.
   %chest = VectorSub(botChest(%p), "0 0" SPC getWord(%at, 2) - getTerrainHeight(getWords(%at, 0, 1)));
   new AIPlayer(Hunter) { dataBlock = DemoPlayer; };
   MissionGroup.add(Hunter);
   %xy = getWord(%at, 0) + 25 SPC getWord(%at, 1);
   for (%k = 0; %k < 16; %k++)
   {
      %c = getWord(%at, 0) + 25 * mCos(%k * 0.3927) SPC getWord(%at, 1) + 25 * mSin(%k * 0.3927);
      if (seesAlongPatrol(%c, %chest))
      {
         %xy = %c;
         break;
      }
   }
   %g = new AIPathNodeGraph(HunterGraph);
   MissionGroup.add(%g);
   %g.addNode(gz(%xy), 0);
   %g.addNode(gz(getWord(%xy, 0) SPC getWord(%xy, 1) + 2), 0);
   %g.connectNodes(0, 1, true);
   %g.compile();
   Hunter.setTransform(VectorAdd(gz(%xy), "0 0 0.3") SPC "0 0 1 0");
   Hunter.graph = %g.getId();
   startBotBrain(Hunter);
   $spawned = %p.spawnedAt;
   $placed = getSimTime();
   $seen = "";
   $died = "";
   $firstHurt = "";
   $firstTarget = "";
   $firstShot = "";
   watchJoiner();
}

function watchJoiner()
{
   %now = getSimTime();
   %p = $hunted;
   %alive = isObject(%p) && %p.getState() !$= "Dead";
   if (%alive)
   {
      $until = %p.protectedUntil;
      if ($seen $= "" && botSees(Hunter, %p))
         $seen = %now;
      if ($firstHurt $= "" && %p.getDamageLevel() > 0)
         $firstHurt = %now;
      if ($firstTarget $= "" && Hunter.target == %p)
         $firstTarget = %now;
   }
   else if ($died $= "")
      $died = %now;
   if ($firstShot $= "" && Hunter.shotsFired > 0)
      $firstShot = %now;
   // A bot that never fires ends the watch a minute after the joiner's first look, for the checks
   // to say so; the join itself may take minutes on a loaded machine.
   %waiting = $joiner.firstLookAt $= "" || ($died $= "" && ($firstShot $= "" || %now < $firstShot + 3000));
   if (%waiting && ($joiner.firstLookAt $= "" || %now < $joiner.firstLookAt + 60000))
   {
      schedule(32, 0, watchJoiner);
      return;
   }
   echo("joiner spawned " @ $spawned @ " placed " @ $placed @ " seen " @ $seen @ " look " @
        $joiner.firstLookAt @ " until " @ $until @ " target " @ $firstTarget @ " shot " @ $firstShot @
        " hurt " @ $firstHurt @ " died " @ $died);
}
huntJoiner();
"""


def environment(cache):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", CI="true",
               KAVREL_ALLOW_INSTANCES="1", XDG_CACHE_HOME=cache)
    env.pop("DISPLAY", None)
    return env


def game_folder(root, name):
    folder = os.path.join(root, name)
    copy_game(GAME_DIR, folder)
    shutil.copytree(CONTENT_DIR, os.path.join(folder, "content"))
    shutil.copytree(os.path.join(CONTENT_DIR, "common"), os.path.join(folder, "common"))
    return folder


class JoinProtection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        root = cls.dir.name
        host_folder = game_folder(root, "host")
        client_folder = game_folder(root, "client")
        with open(os.path.join(host_folder, "hunt.cs"), "w") as f:
            f.write(HUNT)
        cache = os.path.join(root, "cache")
        # The valley saved as a mission of its own, as the README's editing guide makes one.
        saver = ConsoleProgram([KAVREL, "-fly", "-console"], host_folder,
                               environment(os.path.join(cache, "host")), WAIT)
        try:
            saver.wait_for(r"^Control object set\.$")
            saver.type('editorSaveMissionAs("outpost");')
            saver.wait_for(r"^Mission saved to missions/outpost\.mis$")
        finally:
            cls.saved = saver.quit()
        port = free_port(socket.SOCK_DGRAM)
        host = ConsoleProgram([KAVREL, "-host", "-mission", "outpost", "-port", str(port), "-console"],
                              host_folder, environment(os.path.join(cache, "host")), WAIT)
        client = None
        try:
            host.wait_for(r"^Mission lighting done\.$")
            host.poll('(LocalClientConnection.firstLookAt !$= "")', "hostLooked", "1")
            host.type('exec("hunt.cs");')
            cls.host_look = host.wait_for(r"^host look (.*)$").group(1)
            # The host's own view is drawn no more: drawing it in software held the host to a few
            # frames a second, and the file it sends goes out a packet a frame at most, so the
            # download took minutes instead of the half minute the network's rates give it.
            host.type("$frameSkip = 1000;")
            # Nothing lit before, and no file of the host's mission.
            client = ConsoleProgram([KAVREL, "-connect", "IP:127.0.0.1:%d" % port, "-console"], client_folder,
                                    environment(os.path.join(cache, "client")), WAIT)
            # The joiner's window drew a frame on every pass of its loop through the whole join: one
            # at most every 100 ms does for what is asked of it, at a fraction of the CPU.
            client.type("$pref::timeManagerProcessInterval = 100;")
            cls.joiner = host.wait_for(r"^joiner (.*)$", timeout=WAIT * 2).group(1)
        finally:
            cls.client_code = client.quit() if client else None
            cls.client_out = client.output() if client else ""
            cls.host_code = host.quit()
            cls.host_out = host.output()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_joined_player_is_protected_from_its_first_look_as_the_hosts_own_is(self):
        self.assertEqual(self.saved, 0)
        self.assertEqual(self.host_code, 0, self.host_out[-3000:])
        self.assertEqual(self.client_code, 0, self.client_out[-3000:])
        self.assertIn("Sending request for file missions/outpost.ter", self.client_out)
        look, until = (int(w) for w in self.host_look.split())
        self.assertEqual(until - look, PROTECTION, self.host_look)

        m = re.fullmatch(r"spawned (\d+) placed (\d+) seen (\d*) look (\d+) until (\d+) target (\d*) shot (\d*) "
                         r"hurt (\d*) died (\d*)", self.joiner)
        self.assertTrue(m, self.joiner)
        spawned, placed, seen, look, until, target, shot, hurt, died = (
            int(m.group(i)) if m.group(i) else None for i in range(1, 10))
        self.assertIsNone(died, "killed before it could look round: " + self.joiner)
        # The join took its time: the terrain came over the wire and the world was lit before the
        # player first saw it, with the bot in sight of it all along.
        self.assertGreater(look - spawned, 20000, self.joiner)
        self.assertIsNotNone(seen, "the bot never saw it: " + self.joiner)
        self.assertLess(seen - placed, 1000, self.joiner)
        # Its protection runs from that look, as long as the host's own player's.
        self.assertEqual(until - look, PROTECTION, self.joiner)
        # No harm and no bot's attention before then, nor for the moment after; then the bot takes it
        # for its target, fires after its reaction, and hurts it.
        self.assertIsNotNone(target, "the bot never took it for its target: " + self.joiner)
        self.assertGreaterEqual(target, look + PROTECTION + NOTICE, self.joiner)
        self.assertLess(target, look + PROTECTION + NOTICE + 1500, self.joiner)
        self.assertIsNotNone(shot, "the bot never fired: " + self.joiner)
        self.assertGreaterEqual(shot, target + REACTION, self.joiner)
        if hurt is not None:
            self.assertGreater(hurt, shot, self.joiner)
            self.assertGreaterEqual(hurt, look + PROTECTION, self.joiner)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
