#!/usr/bin/env python3
"""Tagged strings in the program's scripts, and remote commands between two kavrel processes over
loopback: a server and a client, each driven by its own entry script, on a free UDP port, with
bounded waits.

Usage: netServicesTest.py <path to kavrel>
"""
import os
import socket
import subprocess
import sys
import tempfile
import unittest

import programSupport  # each program in a runtime folder of the test's own; PATIENT_NETWORK

KAVREL = None
# Seconds: every wait is bounded, generously for the sanitizer build on a loaded machine. The
# scripts quit by themselves should the exchange stall, before the test stops waiting.
WAIT_SECONDS = 120

SERVER_SCRIPT = r"""
if (!setNetPort(%PORT%))
{
   echo("SERVER no port");
   quit();
}
allowConnections(true);
schedule(100000, 0, quit);
echo("SERVER listening");

function GameConnection::onConnectRequest(%client, %address)
{
   return "";
}

function GameConnection::onConnect(%client)
{
   echo("SERVER connected");
   commandToClient(%client, 'Welcome', "hello there", 42, -7, "007");
   commandToClient(%client, 'Message', '%1 joined the game (%2)', "Bob", 'Red Team');
}

function serverCmdPing(%client, %text, %number)
{
   echo("SERVER Ping from " @ (%client == ClientGroup.getObject(0)) @ ": " @ %text @ " " @ %number);
   commandToClient(%client, 'Pong', %number + 1);
}

function serverCmdDone(%client)
{
   echo("SERVER done");
   schedule(500, 0, quit);
}
"""

CLIENT_SCRIPT = r"""
setNetPort(0);
schedule(100000, 0, quit);
%conn = new GameConnection(ServerConnection);
%conn.connect("IP:127.0.0.1:%PORT%");

function GameConnection::onConnectionAccepted(%this)
{
   echo("CLIENT connected");
   commandToServer('Ping', "abc def", 41);
}

function clientCmdWelcome(%text, %a, %b, %c)
{
   echo("CLIENT Welcome " @ %text @ "|" @ %a @ "|" @ %b @ "|" @ %c);
}

function clientCmdMessage(%message, %name, %team)
{
   echo("CLIENT Message " @ detag(%message));
}

function clientCmdPong(%number)
{
   echo("CLIENT Pong " @ %number);
   commandToServer('Done');
   schedule(1000, 0, quit);
}
"""


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def environment():
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
    env.pop("DISPLAY", None)
    return env


def has_game_connection(work_dir):
    """Whether the program has the game connection class that a peer may create."""
    with open(os.path.join(work_dir, "probe.cs"), "w") as f:
        f.write('%c = new GameConnection(); echo("HAS " @ isObject(%c)); quit();\n')
    result = subprocess.run([KAVREL, "probe.cs"], cwd=work_dir, capture_output=True, text=True,
                            timeout=WAIT_SECONDS, env=environment())
    return "HAS 1" in result.stdout


TAGS_SCRIPT = r"""
%tag = 'Hello %1, from %2';
echo("same " @ (%tag $= addTaggedString("Hello %1, from %2")));
echo("text " @ getTaggedString(%tag));
echo("built " @ buildTaggedString(%tag, "Ann", "Bo"));
%own = addTaggedString("mine");
echo("own " @ getTaggedString(%own));
removeTaggedString(%own);
echo("gone [" @ getTaggedString(%own) @ "]");
removeTaggedString(%own);
echo("master [" @ $MasterServerAddress @ "]");
quit();
"""


class TaggedStringsInTheProgram(unittest.TestCase):
    def test_script_functions_and_tag_constants(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "tags.cs"), "w") as f:
                f.write(TAGS_SCRIPT)
            result = subprocess.run([KAVREL, "tags.cs"], cwd=work, capture_output=True, text=True,
                                    timeout=WAIT_SECONDS, env=environment())
        lines = result.stdout.splitlines()
        for expected in ("same 1", "text Hello %1, from %2", "built Hello Ann, from Bo", "own mine", "gone []",
                         "master []"):
            self.assertIn(expected, lines, result.stdout)


class RemoteCommandsOverLoopback(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def start(self, name, script):
        work = os.path.join(self.root, name)
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "entry.cs"), "w") as f:
            f.write(programSupport.PATIENT_NETWORK + "\n" + script)
        return subprocess.Popen([KAVREL, "entry.cs"], cwd=work, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, env=environment())

    def finish(self, proc, before=""):
        """What the program printed (after `before`, its lines read already) once it has quit."""
        try:
            out, _ = proc.communicate(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, _ = proc.communicate()
            self.fail("kavrel did not quit in time:\n" + before + out)
        return before + out

    def test_commands_and_tagged_strings_both_ways(self):
        if not has_game_connection(self.root):
            self.skipTest("this build has no game connection class")
        port = free_udp_port()
        server = self.start("server", SERVER_SCRIPT.replace("%PORT%", str(port)))
        # The client once the server listens: its handshake gives up after a few seconds of tries, and
        # a starved server can take longer to start.
        # Read from the pipe itself: what a buffered reader took beyond the line would not reach finish.
        listening = b""
        while b"SERVER listening" not in listening and b"SERVER no port" not in listening:
            chunk = os.read(server.stdout.fileno(), 4096)
            if not chunk:
                break
            listening += chunk
        client = self.start("client", CLIENT_SCRIPT.replace("%PORT%", str(port)))
        client_out = self.finish(client)
        server_out = self.finish(server, listening.decode(errors="replace"))

        self.assertIn("SERVER connected", server_out, server_out)
        self.assertIn("CLIENT connected", client_out, client_out)
        # The command name and each tag travel as a mapping first, then as an index.
        self.assertIn("SERVER Ping from 1: abc def 41", server_out)
        self.assertIn("CLIENT Welcome hello there|42|-7|007", client_out)
        self.assertIn("CLIENT Message Bob joined the game (Red Team)", client_out)
        self.assertIn("CLIENT Pong 42", client_out)
        self.assertIn("SERVER done", server_out)
        self.assertIn("Mapping string: Welcome to index:", client_out)
        self.assertIn("Mapping string: Ping to index:", server_out)
        for out in (client_out, server_out):
            self.assertNotIn("Remote Command Error", out)


if __name__ == "__main__":
    KAVREL = sys.argv.pop(1)
    unittest.main()
