#!/usr/bin/env python3
"""The bots' difficulty in the running game (-fly on the valley), typed to through its console: a
player just spawned takes no damage and is no bot's target for the protection time, then does; a bot
notices it only a moment after that, and waits its reaction time before its first shot and spreads its aim round the
player; Options' Difficulty menu, set to Hard, makes all three shorter or tighter and is kept in
prefs.cs. Times are the program's simulation time, which a loaded machine does not stretch.

Usage: botDifficultyTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programSupport import ConsoleProgram, copy_game  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 120  # seconds; every wait is bounded, generously for sanitizer builds on a loaded machine

# Each level's values: reaction (ms), aim error at first sight and the least it settles to (radians),
# spawn protection (ms), the moment after it before a bot notices someone new (ms).
NORMAL = (1200, 0.25, 0.12, 3000, 2000)
HARD = (600, 0.09, 0.035, 2000, 1000)

# A hunt: the player respawned (so protected) where the bot Hunter sees it, 32 m away in the open
# (the bot sees all round: its field of view is not what is tested); the shots do no harm, so that
# only the damage typed here counts. One line per level: the damage while protected and after, when
# Hunter first took the player for its target and first fired, and its aim points' distances from
# the player's chest, one per think.
HUNT = r"""
function gz(%xy) { return %xy SPC getTerrainHeight(%xy); }
// The skirmish's own bots leave, and none comes back: in a slow run they come by or respawn, and the
// hunter, finding the protected player no target, would take one of them instead. Nor does a round
// end and respawn the hunted player.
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
cancel($Mission::turretTimer);
$Bot::sightCosine = -1;
$Blaster::damage = 0;
$Blaster::splashDamage = 0;
$g = new AIPathNodeGraph(HunterGraph);
MissionGroup.add($g);
$g.addNode(gz("-310 195"), 0);
$g.addNode(gz("-312 192"), 0);
$g.connectNodes(0, 1, true);
$g.compile();

function hunt(%tag)
{
   %record = ClientGroup.getObject(0).record;
   respawnFighter(%record);
   %p = %record.fighter;
   %p.setTransform(VectorAdd(gz("-285 215"), "0 0 0.3") SPC "0 0 1 0");
   $spawned = getSimTime();
   %p.damage(0, %p.getPosition(), 30, "Impact");
   $protectedDamage = %p.getDamageLevel();
   $protectedFor = %p.protectedUntil - $spawned;
   if (isObject(Hunter))
      Hunter.delete();
   new AIPlayer(Hunter) { dataBlock = DemoPlayer; };
   MissionGroup.add(Hunter);
   Hunter.setTransform(VectorAdd(gz("-310 195"), "0 0 0.3") SPC "0 0 1 3.14");
   Hunter.graph = HunterGraph.getId();
   startBotBrain(Hunter);
   $hunted = %p.getId();
   $firstTarget = "";
   $firstShot = "";
   $aims = "";
   $aimLast = "";
   $laterDamage = "";
   schedule($protectedFor + 300, 0, hurtLater, %p);
   watch(%tag);
}

function hurtLater(%p)
{
   %p.damage(0, %p.getPosition(), 30, "Impact");
   $laterDamage = %p.getDamageLevel();
}

function watch(%tag)
{
   %now = getSimTime();
   if ($firstTarget $= "" && Hunter.target == $hunted)
      $firstTarget = %now;
   if ($firstShot $= "" && Hunter.shotsFired > 0)
      $firstShot = %now;
   if (Hunter.botAimPoint !$= "" && Hunter.botAimPoint !$= $aimLast)
   {
      $aimLast = Hunter.botAimPoint;
      $aims = $aims SPC VectorDist($aimLast, $hunted.getWorldBoxCenter());
   }
   if (getWordCount($aims) < 24 || $firstShot $= "" || $laterDamage $= "")
   {
      schedule(32, 0, watch, %tag);
      return;
   }
   echo(%tag @ " protected " @ $protectedFor @ " " @ $protectedDamage @ " later " @ $laterDamage @ " target " @
        ($firstTarget - $spawned) @ " shot " @ ($firstShot - $firstTarget) @ " distance " @
        VectorDist(Hunter.getEyePoint(), $hunted.getWorldBoxCenter()) @ " times " @ $spawned SPC $firstTarget SPC
        $firstShot SPC %now @ " aims" @ $aims);
   Hunter.delete();
}
"""

PICK_HARD = [
    "Canvas.pushDialog(OptionsDlg); OptionsDlg.showPage(OptionsVideoPage);",
    'echo("menu " @ OptionsBotDifficulty.getText() @ " of " @ OptionsBotDifficulty.size());',
    "OptionsBotDifficulty.forceOnAction();",
    "$list = Canvas.getObject(Canvas.getCount() - 1).getObject(0).getObject(0);",
    '$list.setSelectedRow($list.findTextIndex("Hard"));',
    "OptionsBotDifficulty.forceClose();",
    'echo("chosen " @ OptionsBotDifficulty.getText() SPC $pref::Bots::difficulty SPC $Bot::reactionMs SPC '
    '$Bot::aimError SPC $Bot::aimErrorMin SPC $Bot::spawnProtectMs);',
    "OptionsDlg.close();",
]


class BotDifficulty(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.folder = os.path.join(cls.dir.name, "game")
        copy_game(GAME_DIR, cls.folder)
        shutil.copytree(CONTENT_DIR, os.path.join(cls.folder, "content"))
        shutil.copytree(os.path.join(CONTENT_DIR, "common"), os.path.join(cls.folder, "common"))
        with open(os.path.join(cls.folder, "hunt.cs"), "w") as f:
            f.write(HUNT)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", CI="true",
                   KAVREL_ALLOW_INSTANCES="1", XDG_CACHE_HOME=os.path.join(cls.dir.name, "cache"))
        env.pop("DISPLAY", None)
        game = ConsoleProgram([KAVREL, "-fly", "-console"], cls.folder, env, WAIT)
        try:
            game.wait_for(r"^Control object set\.$")
            # The player's first spawn: protected until it first sees its world, for the protection
            # time from then.
            game.wait_for(r"^Mission lighting done\.$")
            game.poll('(ClientGroup.getObject(0).firstLookAt !$= "")', "looked", "1")
            client = "ClientGroup.getObject(0)"
            cls.first_look = game.ask(" SPC ".join(client + field for field in (
                ".firstLookAt", ".player.spawnedAt", ".player.protectedUntil", ".awaitingLook + 0")), "first")
            game.type('exec("hunt.cs"); hunt("normal");')
            cls.normal = game.wait_for(r"^normal (protected .*)$").group(1)
            for line in PICK_HARD:
                game.type(line)
            cls.menu = game.wait_for(r"^menu (.*)$").group(1)
            cls.chosen = game.wait_for(r"^chosen (.*)$").group(1)
            game.type('hunt("hard");')
            cls.hard = game.wait_for(r"^hard (protected .*)$").group(1)
        finally:
            cls.code = game.quit()
            cls.out = game.output()
        cls.prefs = ""
        prefs = os.path.join(cls.folder, "prefs.cs")
        if os.path.exists(prefs):
            with open(prefs) as f:
                cls.prefs = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @staticmethod
    def parse(line):
        m = re.fullmatch(r"protected (\d+) (\S+) later (\S+) target (\d+) shot (\d+) distance (\S+) times \S+ \S+ \S+ \S+ aims (.*)", line)
        assert m, line
        aims = [float(a) for a in m.group(7).split()]
        return {"protected": int(m.group(1)), "damage": float(m.group(2)), "later": float(m.group(3)),
                "target": int(m.group(4)), "shot": int(m.group(5)), "distance": float(m.group(6)), "aims": aims}

    def check_level(self, line, level):
        reaction, error, least, protection, notice = level
        hunt = self.parse(line)
        # No damage while protected; the same hit after the protection counts.
        self.assertEqual(hunt["protected"], protection, line)
        self.assertEqual(hunt["damage"], 0, line)
        self.assertEqual(hunt["later"], 30, line)
        # The bot takes a protected player for no target; once it does, its first shot waits its reaction
        # (a think, 250 ms, may pass before it notices, and one more of random delay).
        self.assertGreaterEqual(hunt["target"], protection + notice, line)
        self.assertLess(hunt["target"], protection + notice + 1500, line)
        self.assertGreaterEqual(hunt["shot"], reaction, line)
        self.assertLess(hunt["shot"], reaction + 1500, line)
        # The aim: never on the chest every time, and within the error's box (each axis at most the error
        # times the distance, the height half of that).
        aims, distance = hunt["aims"], hunt["distance"]
        self.assertGreater(distance, 25, line)
        self.assertLessEqual(max(aims), error * distance * 1.5 + 0.5, line)
        self.assertGreater(sum(aims) / len(aims), least * distance * 0.25, line)
        self.assertGreater(len(set(round(a, 2) for a in aims)), len(aims) // 2, line)
        return hunt

    def test_a_joining_players_protection_counts_from_its_first_look(self):
        looked, spawned, until, waiting = (float(w) for w in self.first_look.split())
        self.assertGreaterEqual(looked, spawned, self.first_look)
        self.assertEqual(until - looked, NORMAL[3], self.first_look)
        self.assertEqual(waiting, 0, self.first_look)

    def test_spawn_protection_reaction_and_aim_at_normal_the_default(self):
        self.assertEqual(self.code, 0, self.out[-3000:])
        self.check_level(self.normal, NORMAL)

    def test_hard_in_options_shortens_and_tightens_them_and_is_kept_in_prefs(self):
        self.assertEqual(self.code, 0, self.out[-3000:])
        self.assertEqual(self.menu, "Normal of 3")
        self.assertEqual(self.chosen.split(), ["Hard", "2", str(HARD[0]), str(HARD[1]), str(HARD[2]), str(HARD[3])])
        hard = self.check_level(self.hard, HARD)
        normal = self.parse(self.normal)
        mean = lambda hunt: sum(hunt["aims"]) / len(hunt["aims"])  # noqa: E731
        self.assertLess(mean(hard) * 1.3, mean(normal), (self.hard, self.normal))
        self.assertRegex(self.prefs, r'(?m)^\$pref::Bots::difficulty = "?2"?;$')


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
