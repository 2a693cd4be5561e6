#!/usr/bin/env python3
"""A player who had started Play joins a host over loopback and is banned there. Once with the
game's own join (connectToServer): the game played here ends before the join, and the ban brings
the start screen with the reason. Once with a second connection made beside the game played here,
as the game's join made it before: the shots of that game, whose trails then went into the second
connection's group, fly on after the ban deleted that group, and the program runs on and ends
cleanly (in the sanitizer build, without a report).

Usage: bannedClientTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import shutil
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programSupport import ConsoleProgram, copy_game, free_port, shard_arguments  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300  # seconds; every wait is bounded, generously for a loaded machine

# On the player's own game: a shot straight up every 100 ms, high over the valley where it meets
# nothing and lives its whole 2 s, so that shots are in flight whenever the ban comes.
SHOOTING = r"""
function shootUp()
{
   if (!isObject(MissionGroup))
      return;
   MissionGroup.add(new Projectile()
   {
      dataBlock = BlasterProjectile;
      initialPosition = "0 0 400";
      initialVelocity = "0 0 20";
   });
   $shots++;
   $shooting = schedule(100, 0, shootUp);
}
shootUp();
"""

# The host bans the one client that is not its own.
BAN = ("for ($i = 0; $i < ClientGroup.getCount(); $i++) "
       "if (ClientGroup.getObject($i) != LocalClientConnection.getId()) $joined = ClientGroup.getObject($i); "
       "ban($joined, 120);")

# Both windows drew a frame on every pass of their loops, a millisecond apart, while the test waits on
# the join, the shots and the ban. The player's at most every 100 ms: its shots' trails are still drawn
# after the ban. Nothing looks at the host's: its frames are not drawn, and a pass at most every 30 ms
# keeps its server sending at its rate (each software-drawn frame of the valley is tens of milliseconds
# of a processor).
PLAYER_PACE = "$pref::timeManagerProcessInterval = 100;"
HOST_PACE = "$pref::timeManagerProcessInterval = 30; $frameSkip = 1000000;"

SANITIZER_LINES = ("runtime error:", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer")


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


class BannedClient(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        root = self.dir.name
        self.port = free_port(socket.SOCK_DGRAM)
        self.host = ConsoleProgram([KAVREL, "-host", "-port", str(self.port), "-console"], game_folder(root, "host"),
                                   environment(os.path.join(root, "cache", "host")), WAIT)
        self.addCleanup(self.host.quit)
        self.host.type(HOST_PACE)
        self.host.wait_for(r"^Hosting on port \d+\.$")
        folder = game_folder(root, "player")
        with open(os.path.join(folder, "shooting.cs"), "w") as f:
            f.write(SHOOTING)
        self.player = ConsoleProgram([KAVREL, "-run", "-console"], folder,
                                     environment(os.path.join(root, "cache", "player")), WAIT)
        self.addCleanup(self.player.quit)
        self.player.type(PLAYER_PACE)
        self.player.wait_for(r"^Running; evaluate quit\(\); to end\.$")
        self.player.type("playGame();")
        self.player.wait_for(r"^Control object set\.$")
        self.player.type('exec("shooting.cs");')
        self.player.poll("($shots > 30)", "shooting", "1")

    def ban(self, mark):
        self.player.wait_for(r"^Control object set\.$", after=mark)
        self.host.type(BAN)
        self.host.wait_for(r"^Banned Player \d+ \(IP:127\.0\.0\.1:\d+\)\.$")
        return self.player.wait_for(r"^The server ended the connection: You are banned from this server\.$", after=mark)

    def assertEndsCleanly(self):
        self.assertEqual(self.player.quit(), 0, self.player.output()[-3000:])
        out = self.player.output()
        for text in SANITIZER_LINES:
            self.assertNotIn(text, out, out[-3000:])

    def test_the_games_join_ends_the_game_played_here_and_the_ban_shows_on_the_start_screen(self):
        mark = self.player.mark()
        self.player.type('connectToServer("IP:127.0.0.1:%d", "");' % self.port)
        self.player.wait_for(r"^Disconnected from the server\.$", after=mark)
        self.ban(mark)
        self.assertEqual(self.player.ask("isObject(ServerConnection) SPC $Server::Running", "after"), "0 0")
        self.assertEqual(self.player.ask("JoinDlg.isAwake() @ \"|\" @ JoinStatus.text", "shown"),
                         "1|The server ended the connection: You are banned from this server.")
        self.assertNotIn("couldn't register explosion", self.player.output())
        self.assertEndsCleanly()

    def test_the_shots_of_the_game_played_here_outlive_a_second_connection_banned_beside_it(self):
        mark = self.player.mark()
        self.player.type('setNetPort(0); $beside = new GameConnection(ServerConnection); $beside.connect("IP:127.0.0.1:%d");' % self.port)
        self.ban(mark)
        # Shots fired after the join were in flight when the ban came: their trails went with the
        # banned connection's group, and the shots stay until the program ends.
        self.assertEqual(self.player.ask("1 + 1", "running"), "2")
        self.assertEndsCleanly()


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + shard_arguments(BannedClient, sys.argv[1:]))
