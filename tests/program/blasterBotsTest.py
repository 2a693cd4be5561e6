#!/usr/bin/env python3
"""The blaster and the bots' combat in the valley, replayed from journals.

The blaster's states: a burst drains the magazine one round a shot, a reload refills it from the
reserve (refused when the magazine is full), holding the trigger fires through an empty magazine
after the reload, an empty blaster clicks dry, ammunition given is taken up to the reserve's limit.
A player who fires at its own feet is hurt by its blasts, and a death by them costs it a point.
A bot that sees the player in the open aims at it, fires and hurts it; a bot whose view of the
player the building and its hill block holds its fire; a hurt bot runs out of the player's sight and
comes back; a bot fights the nearer of two enemies first but turns to the other in time; two bots
share two enemies out between them.

Usage: blasterBotsTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
KEY_Q = 49

# The turret's shots and the skirmish's bots stay out of the way, and the player is no one's enemy
# until a test arms it, then at once (no spawn protection); ground positions by "x y". The bots fight
# at the hard level, whose quick reaction and tight aim these tests see soon (the levels themselves:
# botDifficultyTest.py).
QUIET = ('cancel($Mission::turretTimer); for ($i = 0; $i < 4; $i++) if (isObject("PathBot" @ $i)) '
         '("PathBot" @ $i).delete(); ClientGroup.getObject(0).player.fighter = false; '
         'ClientGroup.getObject(0).player.protectedUntil = 0; applyBotDifficulty(2);')
GROUND = 'function gz(%xy) { return %xy SPC getTerrainHeight(%xy); }'
PLAYER = '$p = ClientGroup.getObject(0).player;'

SHOW_GUN = ('function show(%tag) { echo(%tag @ " state=" @ Gunner.getImageState(0) @ " ammo=" @ fighterAmmo(Gunner) '
            '@ " shots=" @ (Gunner.shotsFired + 0)); }')


def run(steps):
    """Replays the steps after the world has arrived: console lines, "WAIT n" (n steps of 100 ms),
    "TURN dx dy n" (n steps with the mouse moved by dx, dy in each) and lists of input events; the
    program's result."""
    f = demoFlight.Flight()
    # The skirmish's bots fight no one while the world arrives; QUIET then takes them away.
    f.console("skirmishBotsFight(false);")
    f.arrive()
    for step in steps:
        if isinstance(step, list):
            f.events += step
        elif step.startswith("WAIT "):
            f.wait(int(step.split()[1]))
        elif step.startswith("TURN "):
            dx, dy, count = (int(w) for w in step.split()[1:])
            f.wait(count, turn=(dx, dy))
        else:
            f.console(step)
    f.console("quit();")
    f.wait(3)
    result, _, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(),
                                          frame_skip=demoFlight.UNSEEN_FRAMES)
    holder.cleanup()
    return result


def gun_states(out):
    """{tag: (state, magazine, reserve, shots)} of the show() lines."""
    return {tag: (state, int(mag), int(res), int(shots)) for tag, state, mag, res, shots in
            re.findall(r"(?m)^(\w+) state=(\w*) ammo=(\d+) (\d+) shots=(\d+)$", out)}


# A bot's blaster, driven from the console: a burst, reloads, fire held through the magazine's end,
# a dry click, rounds given.
GUNNER = [
    GROUND, SHOW_GUN,
    'new AIPlayer(Gunner) { dataBlock = DemoPlayer; }; MissionGroup.add(Gunner); '
    'Gunner.setTransform(VectorAdd(gz("-290 230"), "0 0 0.5") SPC "0 0 1 1.57"); armFighter(Gunner);',
    "WAIT 10",
    'show("armed");',
    "Gunner.setImageTrigger(0, true);",
    "WAIT 6",
    'Gunner.setImageTrigger(0, false); show("burst");',
    "WAIT 3",
    'echo("reload " @ blasterReload(Gunner));',
    "WAIT 20",
    'show("reloaded"); echo("again " @ blasterReload(Gunner));',
    # Held through the magazine's end: the reload comes by itself and the firing goes on.
    "Gunner.setImageTrigger(0, true);",
    "WAIT 60",
    'Gunner.setImageTrigger(0, false); show("held");',
    # Two rounds left and none in reserve.
    "Gunner.blasterReserve = 0; Gunner.blasterMagazine = 2; blasterSyncFlags(Gunner); "
    "Gunner.setImageTrigger(0, true);",
    "WAIT 20",
    'show("dry");',
    'Gunner.setImageTrigger(0, false); echo("given " @ giveAmmo(Gunner, 30));',
    "WAIT 20",
    'show("refilled"); echo("topped " @ giveAmmo(Gunner, 100) SPC giveAmmo(Gunner, 5)); show("full");',
]


# The player's blaster: the left mouse button fires it, Q reloads it.
PLAYER_GUN_AMMO = 'echo("%s " @ fighterAmmo(ClientGroup.getObject(0).player));'
PLAYER_GUN = [
    PLAYER + " armFighter($p);", "WAIT 10", PLAYER_GUN_AMMO % "armed",
    [demoFlight.click(True)], "WAIT 6", [demoFlight.click(False)], "WAIT 5", PLAYER_GUN_AMMO % "fired",
    [demoFlight.key(KEY_Q, True), demoFlight.key(KEY_Q, False)], "WAIT 20", PLAYER_GUN_AMMO % "reloaded",
]


class Blaster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One replay for both: the player's gun first, then Gunner's, whose shots come only after it.
        cls.result = run([QUIET] + PLAYER_GUN + GUNNER)

    def test_fire_drains_reload_refills_empty_clicks_dry(self):
        result = self.result
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        s = gun_states(out)
        self.assertEqual(s["armed"], ("Ready", 12, 48, 0), out)
        # A burst: each shot one round from the magazine, the reserve untouched.
        _, mag, res, shots = s["burst"]
        self.assertGreaterEqual(shots, 1, out)
        self.assertEqual((mag, res), (12 - shots, 48), out)
        # The reload asked for fills the magazine from the reserve; a full one is not reloaded.
        self.assertIn("reload 1", out)
        self.assertEqual(s["reloaded"], ("Ready", 12, 48 - shots, shots), out)
        self.assertIn("again 0", out)
        # Held: more shots than a magazine holds, and every round is accounted for.
        _, mag, res, held = s["held"]
        self.assertGreater(held - shots, 12, out)
        self.assertEqual(mag + res, 60 - held, out)
        self.assertLess(res, 48 - shots, out)
        # Empty with nothing in reserve: two shots, then the dry click and no more.
        self.assertEqual(s["dry"], ("DryFire", 0, 0, held + 2), out)
        # Given rounds: reloaded into the magazine; the reserve takes no more than its limit.
        self.assertIn("given 30", out)
        self.assertEqual(s["refilled"], ("Ready", 12, 18, held + 2), out)
        self.assertIn("topped 30 0", out)
        self.assertEqual(s["full"][1:3], (12, 48), out)

    def test_the_mouse_button_fires_and_q_reloads(self):
        result = self.result
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        rounds = {tag: (int(m), int(r)) for tag, m, r in re.findall(r"(?m)^(armed|fired|reloaded) (\d+) (\d+)$", out)}
        self.assertEqual(rounds["armed"], (12, 48), out)
        fired = 12 - rounds["fired"][0]
        self.assertGreater(fired, 0, out)
        self.assertEqual(rounds["fired"][1], 48, out)
        # Let go, the trigger is up: nothing more is fired; Q fills the magazine from the reserve.
        self.assertEqual(rounds["reloaded"], (12, 48 - fired), out)


# The player on open ground looks straight down and holds the left button: each shot bursts at its
# feet, and the blasts, reloaded through, kill it in the end. The README's rule: one's own blast costs a
# point. The record's score and the chat's line tell what the skirmish made of it.
OWN_BLAST = [
    QUIET, GROUND,
    PLAYER + ' $p.setTransform(VectorAdd(gz("-300 205"), "0 0 0.3") SPC "0 0 1 0"); armFighter($p); $shooter = $p;'
             ' $record = ClientGroup.getObject(0).record; $before = $record.kills SPC $record.deaths;',
    "TURN 0 40 20",
    'echo("looking " @ getWord($shooter.getEyeVector(), 2));',
    'function watchShooter() { if ($shooter.getState() $= "Dead") echo("dead after " @ $shooter.shotsFired @ '
    '" shots, hurt by " @ $shooter.lastAttackerRecord.name); else schedule(32, 0, watchShooter); } watchShooter();',
    [demoFlight.click(True)], "WAIT 300", [demoFlight.click(False)],
    'echo("own " @ $before SPC $record.kills SPC $record.deaths SPC $record.name);',
]


# A graph of two nodes of its own keeps the bot where the test puts it.
OWN_GRAPH = ('function ownGraph(%name, %a, %b) { %g = new AIPathNodeGraph(%name); MissionGroup.add(%g); '
             '%g.addNode(gz(%a), 0); %g.addNode(gz(%b), 0); %g.connectNodes(0, 1, true); %g.compile(); return %g; }')
# The player the bot hunts, kept by the test: shot dead, its corpse still tells its damage.
SHOW_BOT = ('function show(%tag) { %p = $hunted; echo(%tag @ " damage=" @ %p.getDamageLevel() '
            '@ " shots=" @ (Hunter.shotsFired + 0) @ " fighting=" @ (Hunter.target == %p.getId()) '
            '@ " aimed=" @ VectorDist(Hunter.getAimLocation(), %p.getWorldBoxCenter())); }')
# What lies between a bot standing at `a` and a player standing at `b`: "clear" or the class hit.
SIGHT = ('function sight(%a, %b) { %r = containerRayCast(VectorAdd(gz(%a), "0 0 2.1"), VectorAdd(gz(%b), "0 0 1.2"), '
         '$Bot::sightMask); return %r $= "0" ? "clear" : getWord(%r, 0).getClassName(); }')


def place_and_hunt(player, hunter, other):
    """The player armed at `player`, the bot Hunter at `hunter` with its graph over it and `other`."""
    return [
        PLAYER + ' $p.setTransform(VectorAdd(gz("%s"), "0 0 0.3") SPC "0 0 1 0"); armFighter($p); $hunted = $p;'
        % player,
        'echo("sight " @ sight("%s", "%s") @ " " @ sight("%s", "%s"));' % (hunter, player, other, player),
        'new AIPlayer(Hunter) { dataBlock = DemoPlayer; }; MissionGroup.add(Hunter); '
        'Hunter.setTransform(VectorAdd(gz("%s"), "0 0 0.3") SPC "0 0 1 3.14"); '
        'Hunter.graph = ownGraph(HunterGraph, "%s", "%s"); startBotBrain(Hunter);' % (hunter, hunter, other),
    ]


def bot_lines(out):
    return [(float(d), int(s), int(f), float(a)) for d, s, f, a in
            re.findall(r"(?m)^\w+ damage=(\S+) shots=(\d+) fighting=(\d) aimed=(\S+)$", out)]
# A fighter that neither moves nor fights back.
DUMMY = ('function dummy(%name, %xy) { %d = new AIPlayer(%name) { dataBlock = DemoPlayer; }; MissionGroup.add(%d); '
         '%d.setTransform(VectorAdd(gz(%xy), "0 0 0.3") SPC "0 0 1 0"); %d.fighter = true; }')


class Bots(unittest.TestCase):
    def hunt(self, player, hunter, other):
        # The bot sees all round: what is tested is the line of sight, not its field of view.
        result = run([QUIET, GROUND, OWN_GRAPH, SHOW_BOT, SIGHT, "$Bot::sightCosine = -1;"] +
                     place_and_hunt(player, hunter, other) +
                     ["WAIT 8", 'show("early");', "WAIT 40", 'show("late");'])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def test_a_bot_sees_aims_at_and_hits_a_player_in_the_open(self):
        out = self.hunt("-285 215", "-310 195", "-312 192")
        self.assertIn("sight clear clear", out)
        early, late = bot_lines(out)
        # Soon after it sees the player it is fighting it, aiming within a couple of metres of it.
        self.assertEqual(early[2], 1, out)
        self.assertLess(early[3], 4.0, out)
        self.assertGreater(late[1], 0, out)
        self.assertGreater(late[0], 0, out)

    def test_a_bot_holds_fire_at_a_player_behind_the_building(self):
        out = self.hunt("-330 230", "-358 200", "-360 197")
        # The building stands in the line from where the bot stands; its other node is blocked too.
        m = re.search(r"(?m)^sight (\S+) (\S+)$", out)
        self.assertEqual(m.group(1), "InteriorInstance", out)
        self.assertNotEqual(m.group(2), "clear", out)
        for damage, shots, fighting, _ in bot_lines(out):
            self.assertEqual((damage, shots, fighting), (0.0, 0, 0), out)


    def test_a_hurt_bot_takes_cover_out_of_sight_then_comes_back(self):
        show = ('function show(%tag) { %p = ClientGroup.getObject(0).player; '
                '%r = containerRayCast(%p.getEyePoint(), Hunter.getWorldBoxCenter(), $Bot::sightMask); '
                'echo(%tag @ " mode=" @ Hunter.mode @ " trigger=" @ Hunter.getImageTrigger(0) @ " seen=" @ (%r $= "0") '
                '@ " node=" @ Hunter.coverNode); }')
        # The bot's graph: where it stands, in the player's sight, and a node up the hill behind the building.
        result = run([QUIET, GROUND, OWN_GRAPH, show, SIGHT, "$Bot::sightCosine = -1;"] +
                     place_and_hunt("-325 235", "-336 192", "-365 190") +
                     ["WAIT 10", 'show("fighting");', "Hunter.applyDamage(60);", "WAIT 10", 'show("running");',
                      "WAIT 30", 'show("hiding");', "WAIT 30", 'show("back");'])
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        states = dict(re.findall(r"(?m)^(\w+) (mode=.*)$", out))
        self.assertIn("sight clear InteriorInstance", out)
        self.assertTrue(states["fighting"].startswith("mode=fight") and "seen=1" in states["fighting"], out)
        self.assertEqual(states["running"], "mode=cover trigger=0 seen=0 node=1", out)
        self.assertEqual(states["hiding"], "mode=cover trigger=0 seen=0 node=1", out)
        self.assertTrue(states["back"].startswith("mode=patrol") or states["back"].startswith("mode=fight"), out)


    def test_a_bot_fights_the_nearer_enemy_first_and_not_forever(self):
        # Two fighters that do not fight back and take no harm; once a second the enemy the bot fights.
        # Once it has fought the nearer, then the other, then the nearer again, nothing later can
        # change what is checked: the targets so far are told and the replay ends there.
        result = run([
            QUIET, GROUND, OWN_GRAPH, "$Bot::sightCosine = -1; $Blaster::damage = 0; $Blaster::splashDamage = 0;",
            DUMMY,
            'function watch() { %t = Hunter.target == Near.getId() ? "N" : (Hunter.target == Far.getId() ? "F" : "-"); '
            '$watch = $watch SPC %t; if (%t $= "N" && $farAfterNear) { echo("targets" @ $watch); quit(); return; } '
            'if (%t $= "F" && $nearSeen) $farAfterNear = true; if (%t $= "N") $nearSeen = true; '
            'schedule(1000, 0, watch); }',
            'dummy(Near, "-290 205"); dummy(Far, "-285 215");',
            'new AIPlayer(Hunter) { dataBlock = DemoPlayer; }; MissionGroup.add(Hunter); '
            'Hunter.setTransform(VectorAdd(gz("-310 195"), "0 0 0.3") SPC "0 0 1 3.14"); '
            'Hunter.graph = ownGraph(HunterGraph, "-310 195", "-312 192"); startBotBrain(Hunter); watch();',
            "WAIT 250",
            'echo("targets" @ $watch);',
        ])
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        targets = re.search(r"(?m)^targets (.*)$", out).group(1).split()
        fought = [t for t in targets if t != "-"]
        self.assertEqual(fought[0], "N", out)
        self.assertIn("F", fought, out)
        # Back to the nearer one after a while with the other.
        self.assertIn("N", fought[fought.index("F"):], out)


    def test_two_bots_share_out_two_enemies(self):
        # Both bots are nearer to A; B is a little farther. They fight no one but the two dummies.
        result = run([
            QUIET, GROUND, OWN_GRAPH, "$Bot::sightCosine = -1; $Blaster::damage = 0; $Blaster::splashDamage = 0;",
            DUMMY,
            'function hunter(%name, %xy, %other) { %h = new AIPlayer(%name) { dataBlock = DemoPlayer; }; '
            'MissionGroup.add(%h); %h.setTransform(VectorAdd(gz(%xy), "0 0 0.3") SPC "0 0 1 3.14"); '
            '%h.graph = ownGraph(%name @ "Graph", %xy, %other); startBotBrain(%h); %h.fighter = false; }',
            'function name(%t) { return %t == A.getId() ? "A" : (%t == B.getId() ? "B" : "-"); }',
            'function watch() { $watch = $watch SPC name(H1.target) @ name(H2.target); schedule(1000, 0, watch); }',
            'dummy(A, "-290 205"); dummy(B, "-288 212"); '
            'hunter(H1, "-310 195", "-311 193"); hunter(H2, "-308 192", "-309 190"); watch();',
            "WAIT 100",
            'echo("targets" @ $watch);',
        ])
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        samples = re.search(r"(?m)^targets (.*)$", out).group(1).split()[2:]
        both = [pair for pair in samples if "-" not in pair]
        self.assertGreaterEqual(len(both), 5, out)
        self.assertLessEqual(len([pair for pair in both if pair[0] == pair[1]]), 1, out)


    def test_ones_own_blasts_hurt_and_a_death_by_them_costs_a_point(self):
        result = run(OWN_BLAST)
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        # Looking down at its feet, steeply.
        self.assertLess(float(re.search(r"(?m)^looking (\S+)$", out).group(1)), -0.9, out)
        kills, deaths, killsAfter, deathsAfter, name = re.search(r"(?m)^own (\S+) (\S+) (\S+) (\S+) (.*)$",
                                                                 out).groups()
        # Dead by its own blasts, after more than one of them (each hurts by at most 8 of its 100).
        dead = re.search(r"(?m)^dead after (\d+) shots, hurt by (.*)$", out)
        self.assertIsNotNone(dead, "its own blasts never killed it:\n" + out[-3000:])
        shots, hurtBy = dead.groups()
        self.assertGreater(int(shots), 12, out)
        self.assertEqual(hurtBy, name, out)
        self.assertEqual((int(killsAfter), int(deathsAfter)), (int(kills) - 1, int(deaths) + 1), out)
        self.assertIn("Chat: %s was killed by their own hand." % name, out.splitlines())

    def test_a_bot_misses_a_player_behind_its_back_but_turns_to_one_that_hurt_it(self):
        # The bot walks away from the player, towards its graph's far node.
        fighting = 'echo("%s " @ (Hunter.target == ClientGroup.getObject(0).player.getId()));'
        result = run([QUIET, GROUND, OWN_GRAPH, SIGHT] + place_and_hunt("-285 215", "-310 195", "-330 175") + [
            "WAIT 20", fighting % "unseen",
            PLAYER + ' Hunter.damage($p, Hunter.getPosition(), 5, "Blaster");',
            "WAIT 5", fighting % "hurt",
        ])
        out = result.stdout
        self.assertEqual(result.returncode, 0, out + result.stderr)
        self.assertIn("sight clear clear", out)
        self.assertIn("unseen 0", out)
        self.assertIn("hurt 1", out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
