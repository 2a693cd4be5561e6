#!/usr/bin/env python3
"""Server query between real processes: kavrel servers, a kavrel client and a small Python master
server on loopback; a LAN broadcast query between network namespaces joined by a bridge.

Usage: serverQueryTest.py <path to kavrel>
"""
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

from programSupport import Lan, finish, free_port, lan_refusal, start_script

KAVREL = None
# Seconds: every wait is bounded, generously for the sanitizer build on a loaded machine.
TIMEOUT = 120
# A ping between namespaces of one machine, sanitizer build included, stays far below this.
MAX_LAN_PING_MS = 1000
# The query's ping timeout: a later answer is no answer.
PING_TIMEOUT_MS = 800
# A ping is read on the program's virtual clock, which moves in steps of its main loop: it may read
# a little under the true round trip.
PING_CLOCK_STEP_MS = 32

# A LAN server that answers every ping after a delay (argv[1], milliseconds), and info queries at
# once, in short strings.
SLOW_SERVER = r"""
import socket, struct, sys, time
delay = int(sys.argv[1]) / 1000.0
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("", 28000))
print("server ready", flush=True)
def short(text):
    return bytes([len(text)]) + text.encode()
while True:
    data, source = sock.recvfrom(1500)
    if len(data) < 6:
        continue
    key = struct.unpack_from("<I", data, 2)[0]
    if data[0] == 14:
        time.sleep(delay)
        body = short("VER1") + struct.pack("<III", 12, 12, 1) + short("Slow")
        sock.sendto(struct.pack("<BBI", 16, 2, key) + body, source)
        print("pinged", flush=True)
    elif data[0] == 18:
        state = b"State of Slow"
        body = (short("Arena") + short("CTF") + short("lake.mis") + struct.pack("<BBBBH", 1, 3, 8, 0, 1000) +
                short("Info of Slow") + struct.pack("<H", len(state)) + state)
        sock.sendto(struct.pack("<BBI", 20, 2, key) + body, source)
"""

SERVER_SCRIPT = """
$Pref::Server::Name = "@NAME@ with a name longer than twenty-four";
$Server::GameType = "@GAMETYPE@";
$Server::MissionType = "CTF";
$Server::MissionName = "lake.mis";
$Server::PlayerCount = 3;
$Pref::Server::MaxPlayers = 8;
$Server::BotCount = 1;
$Server::Dedicated = true;
$Server::GuidList = "101\t202";
$Pref::Server::Info = "Info of @NAME@";
$Pref::Master0 = "@MASTER@";
function onServerInfoQuery() { return "State of @NAME@"; }
setNetPort(@PORT@);
@EXTRA@
echo("server ready");
schedule(@LIFE@, 0, quit);
"""

CLIENT_STATUS = """
function onServerQueryStatus(%phase, %text, %value)
{
   echo("status " @ %phase @ " | " @ %text @ " | " @ %value);
   if (%phase !$= "done")
      return;
   for (%i = 0; %i < getServerCount(); %i++)
   {
      setServerInfo(%i);
      echo("server " @ $ServerInfo::Address @ " | " @ $ServerInfo::Name @ " | " @ $ServerInfo::GameType @ " | " @
           $ServerInfo::MissionName @ " | " @ $ServerInfo::PlayerCount @ "/" @ $ServerInfo::MaxPlayers @ " | " @
           $ServerInfo::State @ " | " @ $ServerInfo::Info @ " | " @ $ServerInfo::Dedicated);
      echo("ping " @ $ServerInfo::Address @ " | " @ $ServerInfo::Ping);
   }
   echo("beyond the list " @ setServerInfo(getServerCount()));
   quit();
}
"""


# A server quits by itself only should the test not end it: long after a loaded machine's client has
# started and asked.
def server_script(name, port, game_type="Arena", master="", extra="", life=600000):
    return (SERVER_SCRIPT.replace("@NAME@", name).replace("@PORT@", str(port))
            .replace("@GAMETYPE@", game_type).replace("@MASTER@", master).replace("@EXTRA@", extra)
            .replace("@LIFE@", str(life)))


def wait_for_line(proc, marker, lines):
    """Reads the process's output into `lines` until a line holds `marker`."""
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        line = proc.stdout.readline()
        if not line:
            return False
        lines.append(line)
        if marker in line:
            return True
    return False


def lines_of(out, prefix):
    return [line[len(prefix):] for line in out.splitlines() if line.startswith(prefix)]


def short_string(data, at):
    length = data[at]
    return data[at + 1:at + 1 + length].decode(), at + 1 + length


class FakeMaster:
    """A master server that answers a list request with packets 1 and 3 of 3, and packet 2 only
    when it is asked for again."""

    def __init__(self, servers):
        self.servers = servers  # three lists of (ip text, port), one per packet
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.requests = []
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def list_packet(self, index, flags, key):
        body = struct.pack("<BBIBBH", 8, flags, key, index, 3, len(self.servers[index]))
        for ip, port in self.servers[index]:
            body += socket.inet_aton(ip) + struct.pack("<H", port)
        return body

    def run(self):
        while self.running:
            try:
                data, source = self.sock.recvfrom(1500)
            except socket.timeout:
                continue
            except OSError:
                return
            if len(data) < 7 or data[0] != 6:
                continue
            flags, key = struct.unpack_from("<BI", data, 1)
            index = data[6]
            game_type, at = short_string(data, 7)
            mission_type, at = short_string(data, at)
            min_players, max_players, region, version, filter_flags, max_bots, min_cpu, buddies = \
                struct.unpack_from("<BBIIBBHB", data, at)
            self.requests.append((index, game_type, mission_type, min_players, max_players, region,
                                  filter_flags, max_bots, min_cpu, buddies, key))
            if index == 255:
                for packet in (0, 2):
                    self.sock.sendto(self.list_packet(packet, flags, key), source)
            else:
                self.sock.sendto(self.list_packet(index, flags, key), source)

    def stop(self):
        self.running = False
        self.thread.join(5)
        self.sock.close()


class MasterQueryTest(unittest.TestCase):
    def test_lost_list_packet_is_asked_for_again_and_filters_apply(self):
        port_a, port_b, dead = (free_port(socket.SOCK_DGRAM) for _ in range(3))
        servers = []
        try:
            for name, port, game_type in (("Alpha", port_a, "Arena"), ("Bravo", port_b, "Puzzle")):
                proc, folder = start_script(KAVREL, server_script(name, port, game_type))
                lines = []
                servers.append((proc, folder, lines))
                self.assertTrue(wait_for_line(proc, "server ready", lines), "".join(lines))

            # Packet 2 (lost the first time) holds the server of the wrong game type; packet 3 an
            # address where nothing answers.
            master = FakeMaster([[("127.0.0.1", port_a)], [("127.0.0.1", port_b)], [("127.0.0.1", dead)]])
            client = CLIENT_STATUS + """
$pref::Master0 = "2:IP:127.0.0.1:%d";
$pref::Net::RegionMask = 2;
setNetPort(0);
queryMasterServer(0, "Arena", "any", 1, 200, 4, 2, 0, 0, 0);
schedule(100000, 0, quit);
""" % master.port
            proc, folder = start_script(KAVREL, client)
            out = finish(proc, folder, TIMEOUT)
            master.stop()
        finally:
            for proc, folder, _ in servers:
                proc.kill()
                finish(proc, folder)

        self.assertIn("Found master server IP:127.0.0.1:%d in same region." % master.port, out)
        first = master.requests[0]
        self.assertEqual(first[:10], (255, "Arena", "any", 1, 200, 2, 0, 4, 0, 0), out)
        # Packet 2 is asked for again with its index and zeros elsewhere, under a new key.
        again = [r for r in master.requests if r[0] != 255]
        self.assertGreaterEqual(len(again), 1, out)
        self.assertEqual(again[0][:10], (1, "", "", 0, 0, 0, 0, 0, 0, 0), out)
        self.assertNotEqual(again[0][10], first[10])
        self.assertIn("Rerequesting server list packet #2...", out)
        self.assertIn("Received server list packet 2 of 3 from the master server (1 servers).", out)

        self.assertIn("Pinging Server IP:127.0.0.1:%d (4)..." % port_b, out)
        self.assertIn("Ping to server IP:127.0.0.1:%d timed out." % dead, out)
        self.assertIn("Server IP:127.0.0.1:%d filtered out by rules set. (Arena:Puzzle)" % port_b, out)
        found = lines_of(out, "server ")
        self.assertEqual(found, ["IP:127.0.0.1:%d | Alpha with a name longer | Arena | lake | 3/8 | "
                                 "State of Alpha | Info of Alpha | 1" % port_a], out)
        self.assertIn("status done | One server found. | 1", out)
        self.assertIn("beyond the list 0", out)


class ServerAnswersTest(unittest.TestCase):
    def test_master_info_to_any_machine_heartbeats_and_reply_limit(self):
        master = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        master.bind(("127.0.0.2", 0))
        master.settimeout(TIMEOUT)
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        stranger.bind(("127.0.0.3", 0))
        stranger.settimeout(TIMEOUT)
        master_port = master.getsockname()[1]
        stranger_port = stranger.getsockname()[1]
        port = free_port(socket.SOCK_DGRAM)
        script = server_script("Alpha", port, master="1:IP:127.0.0.2:%d" % master_port,
                               extra="startHeartbeat();")
        proc, folder = start_script(KAVREL, script)
        lines = []
        try:
            self.assertTrue(wait_for_line(proc, "server ready", lines), "".join(lines))
            heartbeat, _ = master.recvfrom(1500)
            self.assertEqual(heartbeat[0], 22)

            # The info request is answered to a master and to any other machine alike.
            request = struct.pack("<BBI", 10, 0, 0x12345)
            for asker in (master, stranger):
                asker.sendto(request, ("127.0.0.1", port))
                answer, _ = asker.recvfrom(1500)
                kind, flags, key = struct.unpack_from("<BBI", answer)
                self.assertEqual((kind, flags, key), (12, 0, 0x12345))
                game_type, at = short_string(answer, 6)
                mission_type, at = short_string(answer, at)
                max_players, region, version, status, bots, cpu, players = struct.unpack_from("<BIIBBIB", answer, at)
                ids = struct.unpack_from("<3I", answer, at + struct.calcsize("<BIIBBIB"))
                self.assertEqual((game_type, mission_type, max_players, status, bots, players),
                                 ("Arena", "CTF", 8, 1, 1, 3))
                self.assertEqual(ids, (101, 202, 0))

            # A flood of pings from one source gets a burst of answers, not one per ping.
            for sequence in range(60):
                stranger.sendto(struct.pack("<BBI", 14, 0, sequence), ("127.0.0.1", port))
            # The first answer may come late from a loaded server; the rest follow it.
            stranger.settimeout(TIMEOUT)
            stranger.recvfrom(1500)
            answers = 1
            stranger.settimeout(2)
            try:
                while True:
                    stranger.recvfrom(1500)
                    answers += 1
            except socket.timeout:
                pass
            self.assertGreaterEqual(answers, 10)
            self.assertLess(answers, 40)
        finally:
            proc.kill()
            out = finish(proc, folder)
            master.close()
            stranger.close()
        self.assertIn("Received info request from IP:127.0.0.3:%d [a machine]." % stranger_port, out)
        self.assertIn("Received info request from IP:127.0.0.2:%d [a master server]." % master_port, out)


class LanQueryTest(unittest.TestCase):
    @staticmethod
    def query(kavrel, prefix, script, wanted):
        """The output of a client on `prefix`'s host running `script`, asked again until it prints
        `wanted`, a few times: a starved server's answer may come after the query's 800 ms, which
        makes it no answer, and a player then queries again."""
        for _ in range(10):
            proc, folder = start_script(kavrel, CLIENT_STATUS + script, prefix=prefix)
            out = finish(proc, folder, TIMEOUT)
            if wanted in out:
                break
        return out

    def test_broadcast_finds_both_servers_without_filtering(self):
        refusal = lan_refusal()
        if refusal:
            self.skipTest(refusal)
        kavrel = os.path.abspath(KAVREL)
        servers = []
        with Lan(3) as lan:
            try:
                for host, (name, game_type) in enumerate((("Alpha", "Arena"), ("Bravo", "Puzzle")), 1):
                    proc, folder = start_script(kavrel, server_script(name, 28000, game_type), prefix=lan.prefix(host))
                    lines = []
                    servers.append((proc, folder, lines))
                    self.assertTrue(wait_for_line(proc, "server ready", lines), "".join(lines))
                # The game and mission types given are ignored: a LAN query does not filter.
                out = self.query(kavrel, lan.prefix(3), """
setNetPort(0);
queryLanServers(28000, 0, "Nothing", "Nothing", 100, 200, 0, 2, 1, 60000, 3);
schedule(100000, 0, quit);
""", "status done | 2 servers found. | 1")
            finally:
                for proc, folder, lines in servers:
                    proc.kill()
                    lines.append(finish(proc, folder))
        out += "".join("\n--- server\n" + "".join(lines) for _, _, lines in servers)
        self.assertIn("LAN server ping: IP:Broadcast:28000...", out)
        found = sorted(lines_of(out, "server IP:"))
        self.assertEqual(found, ["%s:28000 | Alpha with a name longer | Arena | lake | 3/8 | "
                                 "State of Alpha | Info of Alpha | 1" % Lan.address(1),
                                 "%s:28000 | Bravo with a name longer | Puzzle | lake | 3/8 | "
                                 "State of Bravo | Info of Bravo | 1" % Lan.address(2)], out)
        self.assertIn("status done | 2 servers found. | 1", out)
        # Each server has its round trip in milliseconds, measured on its own address.
        pings = dict(line.split(" | ") for line in lines_of(out, "ping "))
        self.assertEqual(sorted(pings), ["IP:%s:28000" % Lan.address(1), "IP:%s:28000" % Lan.address(2)], out)
        for address, ping in pings.items():
            self.assertRegex(ping, r"^\d+$", "%s: %s\n%s" % (address, ping, out))
            self.assertLess(int(ping), MAX_LAN_PING_MS, "%s: %s\n%s" % (address, ping, out))

    def test_ping_is_the_round_trip_to_the_server(self):
        refusal = lan_refusal()
        if refusal:
            self.skipTest(refusal)
        kavrel = os.path.abspath(KAVREL)
        # Far above a loopback round trip, and far enough under the query's 800 ms to leave a starved
        # machine most of them (at 300 ms, ten queries in a row timed out there).
        delay = 100
        with Lan(2) as lan:
            server = subprocess.Popen(lan.prefix(1) + [sys.executable, "-c", SLOW_SERVER, str(delay)],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            lines = []
            try:
                self.assertTrue(wait_for_line(server, "server ready", lines), "".join(lines))
                out = self.query(kavrel, lan.prefix(2), """
setNetPort(0);
queryLanServers(28000, 0, "", "", 0, 255, 16, -1, 0, 0, 0);
schedule(100000, 0, quit);
""", "status done | One server found. | 1")
            finally:
                server.kill()
                lines.append(server.communicate()[0])
        out += "\n--- server\n" + "".join(lines)
        self.assertIn("status done | One server found. | 1", out)
        pings = dict(line.split(" | ") for line in lines_of(out, "ping "))
        self.assertEqual(list(pings), ["IP:%s:28000" % Lan.address(1)], out)
        self.assertRegex(pings["IP:%s:28000" % Lan.address(1)], r"^\d+$", out)
        ping = int(pings["IP:%s:28000" % Lan.address(1)])
        self.assertGreaterEqual(ping, delay - PING_CLOCK_STEP_MS, out)
        self.assertLess(ping, PING_TIMEOUT_MS, out)


if __name__ == "__main__":
    KAVREL = sys.argv[1]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
