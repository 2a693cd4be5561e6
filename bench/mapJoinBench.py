#!/usr/bin/env python3
"""The longest a joining client's loop is held while it registers a downloaded map of many texture
names the server lacks (3000 tetrahedra, 12,000 names by default): a script tick scheduled every
20 ms on the client is stamped with the real clock, and the longest gap between two stamps, from the
connection until the mission is lit, is the hold. Goal: under a second. Each run is a dedicated server
and an offscreen client over loopback, in folders of their own.

Usage: mapJoinBench.py <build folder> (kavrel and its content/, e.g. build/release) [--runs N] [--tetrahedra N]
"""
import argparse
import os
import re
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "game"))
import twoProcessTest  # noqa: E402
from missingTexturesJoinTest import CLIENT_PACE, tetrahedra_map  # noqa: E402

GOAL_MS = 1000


def hold(tetrahedra):
    with tempfile.TemporaryDirectory() as folder:
        peers = []
        try:
            map_file = os.path.join(folder, "tetrahedra.map")
            with open(map_file, "w") as f:
                f.write(tetrahedra_map(tetrahedra))
            server = twoProcessTest.Peer(os.path.join(folder, "server"),
                                         ["-dedicated", "-port", "0", "-mission", "valley"],
                                         copies={"content/tetrahedra.map": map_file})
            peers.append(server)
            port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
            server.wait_for(r"^Dedicated server ready\.")
            server.type("skirmishBotsFight(false);")
            server.type('new InteriorMap(Tetrahedra) { File = "content/tetrahedra.map"; position = "0 0 250"; };'
                        ' MissionGroup.add(Tetrahedra); Tetrahedra.setScopeAlways(); echo("map " @ "placed");')
            server.wait_for(r"^map placed$")
            client = twoProcessTest.Peer(os.path.join(folder, "client"), ["-connect", f"IP:127.0.0.1:{port}"],
                                         video="offscreen")
            peers.append(client)
            client.type(CLIENT_PACE)
            client.type('function tick() { echo("tick " @ getRealTime()); schedule(20, 0, tick); } tick();')
            ended = client.wait_for(r"^Mission lighting done\.$|^The connection failed|^Connection error",
                                    timeout=twoProcessTest.WAIT * 10)
            if ended.group(0) != "Mission lighting done.":
                sys.exit("the join failed: " + ended.group(0))
            ticks = [int(t) for t in re.findall(r"^tick (-?\d+)$", client.output(), re.M)]
            return max((b - a) % 2 ** 32 for a, b in zip(ticks, ticks[1:]))
        finally:
            for peer in peers:
                peer.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--tetrahedra", type=int, default=3000)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    twoProcessTest.KAVREL = os.path.join(build, "kavrel")
    twoProcessTest.GAME_DIR = os.path.join(HERE, "..", "game")
    twoProcessTest.CONTENT_DIR = os.path.join(build, "content")
    holds = [hold(args.tetrahedra) for _ in range(args.runs)]
    median = statistics.median(holds)
    print(f"map join, {args.tetrahedra} tetrahedra ({4 * args.tetrahedra} texture names): longest hold "
          f"{median:.0f} ms ({min(holds)} to {max(holds)}), goal under {GOAL_MS} ms, load {os.getloadavg()[0]:.1f}")
    if median >= GOAL_MS:
        print("goal missed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
