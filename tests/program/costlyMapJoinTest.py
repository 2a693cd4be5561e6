#!/usr/bin/env python3
"""A player joins a host whose mission names interior maps the joining copy lacks and must download:
maps whose one brush of planes all through one point costs the most building the client takes from
a server. Two maps of 105 such planes (C(105, 3) * 105 = 19,683,300 steps each: within a file's
bound, and both within a mission's) build, and the join completes with both in the world. A mission
naming one map of 392 such planes (about 3.9e9 steps, which held a joining client's loop still for
half a minute) has it refused: the client goes on answering, and the join ends with a reason or
completes without it, never by the host hearing nothing from it.

Usage: costlyMapJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import math
import re
import os
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programSupport import ConsoleProgram, copy_game, free_port, shard_arguments  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
WAIT = 300  # seconds; every wait is bounded, generously for a loaded machine


def concurrent_map(planes):
    """A map of one brush of `planes` faces all through the origin, their normals spread over the
    sphere."""
    lines = ['{\n"classname" "worldspawn"\n{\n']
    for i in range(planes):
        z = 1 - 2 * (i + 0.5) / planes
        r = math.sqrt(max(0.0, 1 - z * z))
        a = 2.39996323 * i
        n = (r * math.cos(a), r * math.sin(a), z)
        ref = (0, 0, 1) if abs(n[2]) < 0.9 else (1, 0, 0)
        u = (n[1] * ref[2] - n[2] * ref[1], n[2] * ref[0] - n[0] * ref[2], n[0] * ref[1] - n[1] * ref[0])
        length = math.sqrt(sum(c * c for c in u))
        u = tuple(c / length for c in u)
        v = (n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0])
        lines.append("( %.6f %.6f %.6f ) ( 0 0 0 ) ( %.6f %.6f %.6f ) s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                     % (u[0] * 8, u[1] * 8, u[2] * 8, v[0] * 8, v[1] * 8, v[2] * 8))
    lines.append("}\n}\n")
    return "".join(lines)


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


# On the host: the maps join the mission beside its own player, ghosted to every client as it joins.
PLACE = ('function placeMaps(%names) { %at = LocalClientConnection.player.getPosition();'
         ' for (%i = 0; %i < getWordCount(%names); %i++) {'
         ' %m = new InteriorMap() { File = "content/costly/" @ getWord(%names, %i) @ ".map";'
         ' position = VectorAdd(%at, %i * 30 + 30 SPC "0 5"); }; MissionGroup.add(%m); %m.setScopeAlways(); }'
         ' echo("placed" SPC getWordCount(%names)); }')
# On the client: the interior maps among its ghosts.
COUNT = ('function mapGhosts() { %n = 0; if (!isObject(ServerConnection)) return -1;'
         ' for (%i = 0; %i < ServerConnection.getCount(); %i++)'
         ' if (ServerConnection.getObject(%i).getClassName() $= "InteriorMap") %n++; return %n; }')

# Both windows drew a frame on every pass of their loops, a millisecond apart, while the test waits on
# the lighting, the downloads and the join, and nothing here looks at a picture (each software-drawn
# frame of the valley is tens of milliseconds of a processor). The client's at most every 100 ms; the
# host's are not drawn, and a pass at most every 30 ms keeps its server sending at its rate.
CLIENT_PACE = "$pref::timeManagerProcessInterval = 100;"
HOST_PACE = "$pref::timeManagerProcessInterval = 30; $frameSkip = 1000000;"


class CostlyMapJoin(unittest.TestCase):
    def join(self, maps, refused=None):
        """Hosts the valley with `maps` (name -> planes) placed, joins it; the host's and the client's
        outputs, exit codes and the client's count of map ghosts once joined (None if it never was)."""
        with tempfile.TemporaryDirectory() as root:
            host_folder = game_folder(root, "host")
            client_folder = game_folder(root, "client")
            os.makedirs(os.path.join(host_folder, "content", "costly"))
            for name, planes in maps.items():
                with open(os.path.join(host_folder, "content", "costly", name + ".map"), "w") as f:
                    f.write(concurrent_map(planes))
            cache = os.path.join(root, "cache")
            port = free_port(socket.SOCK_DGRAM)
            host = ConsoleProgram([KAVREL, "-host", "-port", str(port), "-console"], host_folder,
                                  environment(os.path.join(cache, "host")), WAIT)
            host.type(HOST_PACE)
            client = None
            ghosts = None
            try:
                host.wait_for(r"^Mission lighting done\.$")
                host.poll('isObject(LocalClientConnection.player)', "hostPlayer", "1")
                host.type(PLACE)
                host.type('placeMaps("%s");' % " ".join(sorted(maps)))
                host.wait_for(r"^placed %d$" % len(maps))
                client = ConsoleProgram([KAVREL, "-connect", "IP:127.0.0.1:%d" % port, "-console"],
                                        client_folder, environment(os.path.join(cache, "client")), WAIT)
                client.type(CLIENT_PACE)
                client.wait_for(r"Sending request for file content/costly/")
                client.type(COUNT)
                if refused:
                    # Downloaded, then refused: the join ends with the reason.
                    client.wait_for(r"^Saving file content/costly/%s\.map\.$" % refused)
                    client.wait_for(r"^Connection error: Unable to load interior: content/costly/%s\.map\.$" % refused,
                                    timeout=WAIT * 2)
                    # The client still answers after its join ended.
                    client.ask("1", "answers")
                else:
                    # Until all are in the world, or the join ended (no connection left), within the wait.
                    deadline = time.time() + WAIT
                    ghosts = client.ask("mapGhosts()", "mapGhosts")
                    while ghosts not in (str(len(maps)), "-1") and time.time() < deadline:
                        time.sleep(0.25)
                        ghosts = client.ask("mapGhosts()", "mapGhosts")
            finally:
                client_code = client.quit() if client else None
                client_out = client.output() if client else ""
                host_code = host.quit()
                host_out = host.output()
        return host_out, host_code, client_out, client_code, ghosts

    def test_the_costliest_maps_the_guard_accepts_build_and_the_join_completes(self):
        host_out, host_code, client_out, client_code, ghosts = self.join({"a": 105, "b": 105})
        self.assertEqual(host_code, 0, host_out[-3000:])
        self.assertEqual(client_code, 0, client_out[-3000:])
        self.assertEqual(ghosts, "2", "\n".join(line for line in client_out.splitlines()
                                               if re.search(r"(?i)costly|unable|error|connect|download|ghost", line)))
        self.assertNotIn("TimedOut", host_out)

    def test_a_map_past_the_bound_is_refused_without_holding_the_client(self):
        host_out, host_code, client_out, client_code, ghosts = self.join({"c": 392}, refused="c")
        self.assertEqual(host_code, 0, host_out[-3000:])
        self.assertEqual(client_code, 0, client_out[-3000:])
        self.assertIn("Sending request for file content/costly/c.map", client_out)
        self.assertNotIn("TimedOut", host_out)
        self.assertIn("Saving file content/costly/c.map.", client_out)
        self.assertIn("Connection error: Unable to load interior: content/costly/c.map.", client_out)


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + shard_arguments(CostlyMapJoin, sys.argv[1:]))
