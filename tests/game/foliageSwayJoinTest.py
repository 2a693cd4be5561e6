#!/usr/bin/env python3
"""A client joins a server whose grass and bushes sway 100,000 and 1e30 units over the widest area
and the finest culling a client takes (radius 65,536, resolution 8): it builds its foliage, plays on,
and its peak memory grows no more than a little past what the same client held after joining the same
foliage swaying a tenth of a unit.

Usage: foliageSwayJoinTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402
import valuesJoin  # noqa: E402

# Far more than the sprites and the tree's cells take (a few MB); far less than a tree that files
# each swaying sprite in every cell under its edges (gigabytes within seconds).
GROWTH_LIMIT_KB = 256 * 1024
AREA = "%o.OuterRadiusX = 65536; %o.OuterRadiusY = 65536; %o.CullResolution = 8; %o.SwayOn = true;"


def mission_text(grass, bushes):
    """The valley with its grass swaying `grass` (side, front) and its bushes `bushes`."""
    setting = (AREA + ' if (%o.getName() $= "ValleyGrass") { %o.SwayMagSide = ' + grass[0] + "; %o.SwayMagFront = "
               + grass[1] + "; } else { %o.SwayMagSide = " + bushes[0] + "; %o.SwayMagFront = " + bushes[1] + "; }")
    return valuesJoin.mission_text(twoProcessTest.GAME_DIR, "foliageSway", [("fxFoliageReplicator", setting)])


# The client's replicators' sways, side and front.
FIRST_SWAYS = ('function sways() { %s = ""; for (%i = 0; %i < ServerConnection.getCount(); %i++) {'
               ' %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "fxFoliageReplicator")'
               ' %s = %s SPC %o.SwayMagSide SPC %o.SwayMagFront; } return trim(%s); }')


def peak_kb(pid):
    """The process's peak resident size (VmHWM) in KB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


class FoliageSwayJoin(valuesJoin.ValuesJoin):
    def start_server(self, name, text):
        """A dedicated server of its own folder on the mission `text` named `name`; it and its port."""
        mission = os.path.join(self.dir.name, name + ".mis")
        with open(mission, "w") as f:
            f.write(text)
        server = self.start(name, ["-dedicated", "-port", "0", "-mission", name], copies={f"missions/{name}.mis": mission})
        port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
        server.wait_for(r"^Dedicated server ready\.")
        server.type("skirmishBotsFight(false);")
        return server, port

    def join_and_peak(self, client, server, after, limit_kb=None):
        """Waits until the client has built the foliage and lit the mission, and the server's chat
        line reached it; its peak memory then. Past `limit_kb` it is stopped at once, and fails."""
        deadline = time.time() + twoProcessTest.WAIT * 2
        done = re.compile(r"^Mission lighting done\.$")
        while True:
            peak = peak_kb(client.proc.pid)
            if limit_kb is not None and peak > limit_kb:
                client.proc.kill()
                self.fail(f"the client's peak memory reached {peak} KB, past {limit_kb} KB, while joining")
            with client.lock:
                if any(done.search(line) for line in client.lines[after:]):
                    break
            self.assertIsNone(client.proc.poll(), client.output()[-3000:])
            self.assertLess(time.time(), deadline, client.output()[-3000:])
            time.sleep(0.2)
        client.wait_for(r"^fxFoliageReplicator - Client Foliage Replication Startup is complete\.$", after=after)
        mark = client.mark()
        server.type('chatNoticeToAll("still " @ "here", 0);')
        client.wait_for(r"^Chat: still here$", after=mark)
        printed = "\n".join(client.snapshot()[after:])
        self.assertNotRegex(printed, r"Invalid packet|Connection error|connection failed|timed out|invalid Culling")
        return peak_kb(client.proc.pid), printed

    def test_a_client_joins_foliage_swaying_as_wide_as_floats_go_without_its_memory_growing(self):
        calm, calm_port = self.start_server("calm", mission_text(("0.08", "0.12"), ("0.1", "0.2")))
        wild, wild_port = self.start_server("wild", mission_text(("100000", "0.12"), ("0.1", "1e30")))
        # A sanitizer build holds freed memory back in a quarantine of 256 MB: the program's own memory
        # is what is measured.
        asan = os.environ.get("ASAN_OPTIONS", "")
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{calm_port}"], video="offscreen",
                            env={"ASAN_OPTIONS": (asan + ":" if asan else "") + "quarantine_size_mb=16"})
        calm_peak, printed = self.join_and_peak(client, calm, 0)
        self.assertRegex(printed, r"fxFoliageReplicator - Lev: 14 ")

        after = client.mark()
        client.type(f'connectToServer("IP:127.0.0.1:{wild_port}");')
        wild_peak, printed = self.join_and_peak(client, wild, after, calm_peak + GROWTH_LIMIT_KB)
        # Both replicators built, every sprite in the root cell.
        built = re.findall(r"fxFoliageReplicator - Lev: 14  PotNodes: \d+  Used: (\d+)  Objs: (\d+)", printed)
        self.assertEqual(len(built), 2, printed[-3000:])
        for used, objects in built:
            self.assertEqual(int(used), 0, printed[-3000:])
            self.assertGreater(int(objects), 0, printed[-3000:])
        sys.stderr.write(f"client peak memory {calm_peak} KB, {wild_peak} KB after the second join\n")
        self.assertLess(wild_peak - calm_peak, GROWTH_LIMIT_KB, (calm_peak, wild_peak))
        # The sways reached the client as the server holds them.
        client.type(FIRST_SWAYS)
        words = client.ask("sways()", "sways").split()
        pairs = sorted((float(words[i]), float(words[i + 1])) for i in range(0, len(words), 2))
        self.assertEqual(pairs, [(0.1, 1e30), (100000.0, 0.12)], words)


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
