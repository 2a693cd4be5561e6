#!/usr/bin/env python3
"""Hostile peers against a running server: a kavrel server ghosting one SimpleNetObject to a real
kavrel client, while this script sends it malformed handshake packets, bad data packets, replays,
packets with forged source addresses and floods. After each attack the server must still serve its
real client (a ghost update and a message event each way arrive), and at the end it must quit
cleanly (exit code 0, no sanitizer report).

Forging the client's own address needs a raw socket (root); replaying the client's own packets
needs a packet socket on the loopback device. Where the system refuses either, only those attacks
are skipped; the rest come from this script's own sockets on other loopback addresses.

Usage: hostilePeers.py <path to kavrel>
"""
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

KAVREL = None
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "program"))
import programSupport  # noqa: E402,F401  (each program in a runtime folder of the test's own)

CHALLENGE_REQUEST, CHALLENGE_RESPONSE, CONNECT_REQUEST = 26, 30, 32
CONNECT_REJECT, CONNECT_ACCEPT, DISCONNECT = 34, 36, 38
HANDSHAKE_TYPES = (CHALLENGE_REQUEST, CHALLENGE_RESPONSE, CONNECT_REQUEST, CONNECT_REJECT, CONNECT_ACCEPT,
                   DISCONNECT)
# The server's default "$pref::Net::MaxConnectionsPerAddress".
PER_ADDRESS_LIMIT = 8
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "Fatal:", "Fatal-ISV:")


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Bits:
    """A packet written as the engine's bit stream writes it: least significant bit first."""

    def __init__(self):
        self.bits = []

    def int(self, value, count):
        self.bits.extend((value >> i) & 1 for i in range(count))
        return self

    def flag(self, on):
        self.bits.append(1 if on else 0)
        return self

    def u32(self, value):
        return self.int(value & 0xFFFFFFFF, 32)

    def string(self, text, claimed=None):
        """Uncompressed bit-stream string; `claimed` overrides the length byte."""
        data = text.encode() if isinstance(text, str) else text
        self.flag(False).int(len(data) if claimed is None else claimed, 8)
        for byte in data:
            self.int(byte, 8)
        return self

    def raw(self, data):
        for byte in data:
            self.int(byte, 8)
        return self

    def bytes(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i >> 3] |= bit << (i & 7)
        return bytes(out)


def handshake(packet_type, *words):
    bits = Bits().int(packet_type, 8)
    for word in words:
        bits.u32(word)
    return bits


def connection_header(epoch, seq, ack, packet_type=0, ack_count=0, mask=0):
    return (Bits().flag(True).int(epoch, 1).int(seq, 9).int(ack, 9).int(packet_type, 2).int(ack_count, 3)
            .int(mask, 8 * min(ack_count, 4)))


def udp_checksum_free(src, sport, dst, dport, payload):
    """An IPv4 datagram with a forged source; the UDP checksum 0 means none."""
    udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), random.randrange(65536), 0, 64, 17, 0,
                     socket.inet_aton(src), socket.inet_aton(dst))
    return ip + udp


class Forger:
    """Sends datagrams with any loopback source address and port, through a raw socket."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)

    def send(self, src, sport, dport, payload):
        self.sock.sendto(udp_checksum_free(src, sport, "127.0.0.1", dport, payload), ("127.0.0.1", 0))

    def close(self):
        self.sock.close()


class Sniffer:
    """Collects the UDP payloads from one loopback port to another, through a packet socket."""

    def __init__(self, sport, dport):
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
        self.sock.bind(("lo", 0))
        self.sock.settimeout(0.2)
        self.sport, self.dport = sport, dport
        self.payloads = []
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            try:
                frame, meta = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            self.take(frame, meta)

    def take(self, frame, meta):
        if meta[2] == socket.PACKET_OUTGOING:
            return  # loopback shows every datagram twice
        ip = frame[14:]
        if len(ip) < 28 or ip[9] != 17:
            return
        header = (ip[0] & 15) * 4
        sport, dport = struct.unpack("!HH", ip[header:header + 4])
        if sport == self.sport and dport == self.dport:
            self.payloads.append(bytes(ip[header + 8:]))

    def stop(self):
        self.running = False
        self.thread.join()
        # What the thread had not read yet (it may lag behind a fast exchange) is still queued here.
        self.sock.setblocking(False)
        while True:
            try:
                frame, meta = self.sock.recvfrom(65536)
            except OSError:
                break
            self.take(frame, meta)
        self.sock.close()
        return self.payloads


# Seconds: every wait is bounded, generously for the sanitizer build on a loaded machine (a server
# still reading a spray's backlog answers late). Waits end as soon as what they wait for comes.
WAIT = 120


class Program:
    """A kavrel process whose standard input is its console and whose output is collected by line."""

    def __init__(self, args, cwd):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
        env.pop("DISPLAY", None)
        self.proc = subprocess.Popen([KAVREL] + args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, errors="replace", env=env)
        self.lines = []
        self.cond = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def find(self, text, start=0):
        with self.cond:
            return any(text in line for line in self.lines[start:])

    def wait_for(self, text, start=0, timeout=WAIT):
        deadline = time.time() + timeout
        with self.cond:
            while True:
                if any(text in line for line in self.lines[start:]):
                    return
                left = deadline - time.time()
                if left <= 0 or self.proc.poll() is not None:
                    tail = "\n".join(self.lines[-40:])
                    raise AssertionError(f"no line with {text!r} (exit {self.proc.poll()}); last lines:\n{tail}")
                self.cond.wait(min(left, 0.5))

    def wait_for_count(self, text, count, start=0, timeout=WAIT):
        """Waits for `count` lines with the text; fails on fewer, and on more."""
        deadline = time.time() + timeout
        with self.cond:
            while True:
                seen = sum(text in line for line in self.lines[start:])
                if seen >= count or time.time() > deadline or self.proc.poll() is not None:
                    break
                self.cond.wait(0.5)
        time.sleep(0.2)
        with self.cond:
            seen = sum(text in line for line in self.lines[start:])
        assert seen == count, f"{seen} lines with {text!r}, {count} expected"

    def quit(self, timeout=60):
        if self.proc.poll() is None:
            try:
                self.send("quit();")
            except OSError:
                pass
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(5)
        return self.proc.returncode


class HostilePeer:
    """A UDP socket of this script, able to go through the handshake itself."""

    def __init__(self, server_port, address="127.0.0.1"):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, 0))
        self.server = ("127.0.0.1", server_port)

    @property
    def port(self):
        return self.sock.getsockname()[1]

    def send(self, payload):
        if isinstance(payload, Bits):
            payload = payload.bytes()
        self.sock.sendto(payload, self.server)

    def receive(self, packet_type, sequence, timeout=60):
        """The next handshake packet of that type (or of one of those types) echoing the sequence, or None."""
        types = packet_type if isinstance(packet_type, tuple) else (packet_type,)
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.time()))
            try:
                data = self.sock.recv(2048)
            except socket.timeout:
                return None
            if len(data) >= 5 and data[0] in types and struct.unpack("<I", data[1:5])[0] == sequence:
                return data
        return None

    def last_server_sequence(self):
        """The 9-bit sequence of the newest connection packet the server sent here (None when none)."""
        sequence = None
        self.sock.setblocking(False)
        try:
            while True:
                data = self.sock.recv(2048)
                if data and data[0] & 1 and len(data) >= 2:
                    sequence = ((data[0] | data[1] << 8) >> 2) & 511
        except OSError:
            pass
        self.sock.setblocking(True)
        return sequence

    def pings_received(self):
        """How many ping packets the server has sent here that were not read yet: connection packets
        of type 1 (bits 20 and 21 of the header, after the epoch bit and the two 9-bit numbers)."""
        pings = 0
        self.sock.setblocking(False)
        try:
            while True:
                data = self.sock.recv(2048)
                if len(data) >= 3 and data[0] & 1 and (int.from_bytes(data[:3], "little") >> 20) & 3 == 1:
                    pings += 1
        except OSError:
            pass
        self.sock.setblocking(True)
        return pings

    def challenge(self, sequence, required=True):
        self.send(handshake(CHALLENGE_REQUEST, sequence))
        answer = self.receive(CHALLENGE_RESPONSE, sequence)
        if answer is None and not required:
            return None
        assert answer is not None, "no challenge response"
        return struct.unpack("<4I", answer[5:21])

    def connect_request(self, sequence, digest, class_name="SimpleNetConnection", group=0, check=0xFFFFFFFF):
        bits = handshake(CONNECT_REQUEST, sequence, *digest).string(class_name)
        return bits.u32(group).u32(check)

    def connect(self, sequence):
        digest = self.challenge(sequence)
        self.send(self.connect_request(sequence, digest))
        return self.receive(CONNECT_ACCEPT, sequence) is not None

    def close(self):
        self.sock.close()


class HostilePeers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        for name in ("netServer.cs", "netClient.cs"):
            shutil.copy(os.path.join(HERE, name), cls.dir.name)
        cls.server_port = free_udp_port()
        cls.client_port = free_udp_port()
        cls.server = Program(["netServer.cs", str(cls.server_port)], cls.dir.name)
        cls.server.wait_for("SERVER ready")
        cls.client = Program(["netClient.cs", str(cls.server_port), str(cls.client_port)], cls.dir.name)
        cls.client.wait_for("Got message: Hello World!")
        cls.server.wait_for("Ghost Always objects received.")
        # The server's connection to the real client, by its object id.
        cls.client_id = next(line.split("SERVER client ")[1].split()[0] for line in cls.server.lines
                             if "SERVER client " in line)
        cls.rounds = 0
        try:
            cls.forger = Forger()
        except OSError:
            cls.forger = None
        cls.random = random.Random(1234)

    @classmethod
    def tearDownClass(cls):
        client_code = cls.client.quit()
        server_code = cls.server.quit()
        if cls.forger:
            cls.forger.close()
        cls.dir.cleanup()
        for name, program, code in (("server", cls.server, server_code), ("client", cls.client, client_code)):
            report = [line for line in program.lines if any(mark in line for mark in SANITIZER_MARKS)]
            # Neither end let go of the other at any time.
            report += [line for line in program.lines
                       if "CLIENT dropped" in line or f"SERVER dropped {cls.client_id} " in line]
            if code != 0 or report:
                tail = "\n".join(program.lines[-60:])
                raise AssertionError(f"the {name} ended with {code}:\n{tail}")

    def assert_serves_client(self):
        """A ghost update and a message event each way still arrive; the real client was not dropped."""
        type(self).rounds += 1
        tag = f"round{self.rounds}"
        client_mark, server_mark = self.client.mark(), self.server.mark()
        self.server.send(f'TheObject.setMessage("ghost {tag}"); msg($client, "to client {tag}");')
        self.client.wait_for(f"Got message: ghost {tag}", client_mark)
        self.client.wait_for(f"to client {tag}", client_mark)
        self.client.send(f'msg(ServerConnection, "to server {tag}");')
        self.server.wait_for(f"to server {tag}", server_mark)
        self.assertFalse(self.client.find("CLIENT dropped"))
        self.assertFalse(self.server.find(f"SERVER dropped {self.client_id} "))

    def spray(self, peer, payloads):
        for i, payload in enumerate(payloads):
            peer.send(payload)
            if i % 200 == 199:
                time.sleep(0.05)  # let the server read; its socket buffer is finite

    def test_malformed_handshake_packets(self):
        peer = HostilePeer(self.server_port)
        rng = self.random
        payloads = []
        # Every first byte, alone and followed by random bytes.
        for first in range(256):
            first &= 0xFE  # connection packets have their own test
            payloads.append(bytes([first]))
            for size in (1, 4, 5, 9, 21, 40, 300, 1400):
                payloads.append(bytes([first]) + bytes(rng.randrange(256) for _ in range(size)))
        # Every handshake packet cut at every length, with good-looking fields.
        digest = peer.challenge(77)
        full = {
            CHALLENGE_REQUEST: handshake(CHALLENGE_REQUEST, 77).bytes(),
            CHALLENGE_RESPONSE: handshake(CHALLENGE_RESPONSE, 77, 1, 2, 3, 4).bytes(),
            CONNECT_REQUEST: peer.connect_request(77, digest).bytes(),
            CONNECT_REJECT: handshake(CONNECT_REJECT, 77).string("go away").bytes(),
            CONNECT_ACCEPT: handshake(CONNECT_ACCEPT, 77).u32(0).bytes(),
            DISCONNECT: handshake(DISCONNECT, 77).string("bye").bytes(),
        }
        for packet in full.values():
            payloads.extend(packet[:n] for n in range(1, len(packet)))
        # Strings that claim more than they hold, the longest strings, and bad class names.
        for packet_type in (CONNECT_REJECT, DISCONNECT):
            payloads.append(handshake(packet_type, 77).string("x" * 10, claimed=255).bytes())
            payloads.append(handshake(packet_type, 77).string("x" * 255).bytes())
            payloads.append(handshake(packet_type, 77).flag(True).int(255, 8).raw(b"\xff" * 40).bytes())
        for name in ("", "NetConnection", "SimpleNetObject", "SimpleMessageEvent", "SimObject", "ScriptObject",
                     "NoSuchClass", "x" * 255, "SimpleNetConnection\x01", "%s%s%n"):
            payloads.append(peer.connect_request(77, digest, name).bytes())
        payloads.append(handshake(CONNECT_REQUEST, 77, *digest).string("SimpleNetConnection", claimed=200).bytes())
        payloads.append(handshake(CONNECT_REQUEST, 77, *digest).flag(True).int(200, 8).raw(b"\x00" * 8).bytes())
        # Good digest, bad connect-request data: nothing stays (a reject comes back, below).
        for group, check in ((1, 0xFFFFFFFF), (0, 0), (7, 7), (0xFFFFFFFF, 0xFFFFFFFF)):
            payloads.append(peer.connect_request(77, digest, group=group, check=check).bytes())
        # Digests for other sequences, and random digests.
        for _ in range(200):
            payloads.append(peer.connect_request(rng.randrange(1 << 32), digest).bytes())
            payloads.append(peer.connect_request(77, [rng.randrange(1 << 32) for _ in range(4)]).bytes())
        self.spray(peer, payloads)
        # After all that, a request with bad connection data is still answered with a reject (its
        # reason travels compressed). Sent alone: in the spray it may have been one a busy server's
        # socket buffer dropped.
        for _ in range(3):
            # The challenge may be lost the same way, behind the spray still queued at the server.
            digest = peer.challenge(78, required=False)
            if digest is None:
                continue
            peer.send(peer.connect_request(78, digest, group=1))
            if peer.receive(CONNECT_REJECT, 78, timeout=30):
                break
        else:
            self.fail("no reject for a connect request with bad connection data")
        peer.close()
        self.assert_serves_client()

    def test_connections_from_one_address_are_capped(self):
        """Full connections cost the server memory: one address gets a few, then a reason why not."""
        peers = [HostilePeer(self.server_port, "127.0.0.5") for _ in range(PER_ADDRESS_LIMIT + 3)]
        accepted, refusals = [], 0
        mark = self.server.mark()
        try:
            for i, peer in enumerate(peers):
                sequence = 7000 + i
                request = peer.connect_request(sequence, peer.challenge(sequence))
                peer.send(request)
                # Whichever answer comes, however late a loaded server sends it.
                answer = peer.receive((CONNECT_ACCEPT, CONNECT_REJECT), sequence)
                self.assertIsNotNone(answer, "neither accept nor reject")
                if answer[0] == CONNECT_ACCEPT:
                    accepted.append((peer, sequence))
                    continue
                # Asked again, it is refused again. The reason travels compressed; the server's log names it.
                peer.send(request)
                self.assertIsNotNone(peer.receive(CONNECT_REJECT, sequence), "no second reject")
                refusals += 1
            self.assertEqual(len(accepted), PER_ADDRESS_LIMIT)
            self.assertEqual(refusals, 3)
            self.server.wait_for_count("refused: Too many connections from your address.", 6, mark)
            self.assert_serves_client()
        finally:
            for peer, sequence in accepted:
                peer.send(handshake(DISCONNECT, sequence).string("bye"))
            for peer in peers:
                peer.close()

    def test_silent_connections_lose_their_places(self):
        """Connections that finish the handshake and go silent without joining hold no place for long:
        they are dropped after the join time-out (seconds), not after the minute of pings, so two
        addresses cannot keep a server full."""
        addresses = ("127.0.0.6", "127.0.0.7")
        peers = [HostilePeer(self.server_port, address) for address in addresses for _ in range(PER_ADDRESS_LIMIT)]
        mark = self.server.mark()
        try:
            for i, peer in enumerate(peers):
                self.assertTrue(peer.connect(8000 + i))
            self.server.wait_for_count("SERVER client ", len(peers), mark)
            with self.server.cond:
                ids = [line.split()[2] for line in self.server.lines[mark:]
                       if "SERVER client " in line and any(f"IP:{a}:" in line for a in addresses)]
            self.assertEqual(len(ids), len(peers))
            # The default "$pref::Net::JoinTimeout" is 10 s; the pings alone would take over 65 s.
            # Told by what the peers saw, not by how long a loaded server took: each was dropped
            # after a ping or two, not after the 15 that end a silent connection.
            for conn in ids:
                self.server.wait_for(f"SERVER dropped {conn} timed out", mark)
            for peer in peers:
                self.assertLess(peer.pings_received(), 15)
            self.assert_serves_client()
        finally:
            for peer in peers:
                peer.close()

    def test_forged_console_lines_from_a_client(self):
        """Command names the server lacks reach its console escaped, and a flood of them is held to a
        few lines: a client can neither forge "Player 9 joined" lines nor clear the operator's screen."""
        mark = self.server.mark()
        forged = r'"Nope\n Player 9 joined the game.\x1b[2J"'
        self.client.send(f"for ($i = 0; $i < 40; $i++) commandToServer(addTaggedString({forged} @ $i));")
        # Ordered after the commands: they have all been read once this arrives.
        self.assert_serves_client()
        with self.server.cond:
            lines = self.server.lines[mark:]
        # 80 lines' worth of mapped names and unknown commands, most of them held back.
        quoted = [line for line in lines if "Unknown command." in line or "Mapping string:" in line]
        self.assertLess(len(quoted), 50, "\n".join(quoted))
        # Earlier tests may have used up the shared rate: one more a second until one gets through.
        for _ in range(30):
            if self.server.find("serverCmdNope\\x0A Player 9 joined the game.\\x1B[2J", mark):
                break
            self.client.send(f"commandToServer(addTaggedString({forged}));")
            time.sleep(1)
        self.server.wait_for("serverCmdNope\\x0A Player 9 joined the game.\\x1B[2J", mark, timeout=60)
        with self.server.cond:
            lines = self.server.lines[mark:]
        self.assertFalse([line for line in lines if "\x1b" in line or line.startswith(" Player 9")])

    def test_bad_data_packets_on_an_established_connection(self):
        peer = HostilePeer(self.server_port)
        self.assertTrue(peer.connect(4242))
        epoch = 4242 & 1
        # Acknowledging what the server sent: once it has sent something, however late a loaded one does.
        ack = None
        deadline = time.time() + WAIT
        while ack is None and time.time() < deadline:
            time.sleep(0.3)
            ack = peer.last_server_sequence()
        self.assertIsNotNone(ack, "the server sent nothing on the new connection")
        mark = self.server.mark()
        rng = self.random
        payloads = []
        # Good headers (acknowledging what the server sent) with bodies of random bits, random
        # events, and rate blocks at the limits.
        for i in range(1500):
            seq = (i + 1) & 511
            header = connection_header(epoch, seq, ack, 0 if i % 7 else 1, i % 5, rng.randrange(1 << 32))
            kind = i % 4
            if kind == 0:
                header.raw(os.urandom(rng.randrange(0, 450)))
            elif kind == 1:
                header.flag(True).int(0, 10).int(0, 10).flag(True).int(1023, 10).int(1023, 10)
                header.raw(os.urandom(rng.randrange(0, 60)))
            elif kind == 2:
                header.flag(False).flag(False)  # no rate block
                for _ in range(rng.randrange(1, 60)):  # unordered events with random class ids
                    header.flag(True).int(rng.randrange(256), 8).raw(os.urandom(rng.randrange(0, 6)))
            else:
                header.flag(False).flag(False).flag(False)  # ordered events at random sequences
                for _ in range(rng.randrange(1, 80)):
                    header.flag(True).flag(False).int(rng.randrange(128), 7).int(rng.randrange(8), 3)
                    header.string("o" * rng.randrange(0, 20))
            payloads.append(header.bytes()[:rng.choice((450, 1400, 30, 9))])
        # Bad headers: wrong epoch, type 3, too many ack bytes, out of window, acks of unsent
        # packets, and random bytes.
        payloads += [connection_header(epoch ^ 1, 1, ack).bytes(), connection_header(epoch, 1, ack, 3).bytes()]
        payloads += [connection_header(epoch, 1, ack, 0, count, 0xFFFFFFFF).bytes() for count in (5, 6, 7)]
        payloads += [connection_header(epoch, s, ack).bytes() for s in (32, 100, 300, 511)]
        payloads += [connection_header(epoch, 1, a, 1).bytes() for a in range(0, 512, 7)]
        payloads += [bytes([1])] + [bytes([rng.randrange(256) | 1]) + os.urandom(n) for n in range(0, 40)
                                    for _ in range(5)]
        self.spray(peer, payloads)
        # The bodies were read: the hostile connection reported its errors, and the server went on.
        self.server.wait_for("Invalid packet.", mark)
        peer.close()
        self.assert_serves_client()

    def test_replayed_packets(self):
        peer = HostilePeer(self.server_port)
        sequence = 5150
        digest = peer.challenge(sequence)
        request = peer.connect_request(sequence, digest).bytes()
        connections = self.server.mark()
        peer.send(request)
        accept = peer.receive(CONNECT_ACCEPT, sequence)
        self.assertIsNotNone(accept)
        # A repeated request is answered again and creates nothing; the server's own packets sent
        # back to it mean nothing to it.
        for _ in range(20):
            peer.send(request)
            peer.send(accept)
            peer.send(handshake(CHALLENGE_RESPONSE, sequence, *digest).bytes())
        self.assertIsNotNone(peer.receive(CONNECT_ACCEPT, sequence))
        self.server.wait_for_count("SERVER client ", 1, connections)
        # Data packets of this connection, each sent many times.
        packets = [connection_header(sequence & 1, s, 0).flag(False).flag(False).flag(False).flag(False).bytes()
                   for s in range(1, 40)]
        self.spray(peer, [p for p in packets for _ in range(10)])

        # The real client's own packets, captured on the loopback device and sent again.
        try:
            sniffer = Sniffer(self.client_port, self.server_port)
        except OSError:
            sniffer = None
        if sniffer:
            self.assert_serves_client()
            captured = sniffer.stop()
            self.assertTrue(captured)
            stranger = HostilePeer(self.server_port, "127.0.0.2")
            self.spray(stranger, captured * 3)
            stranger.close()
            if self.forger:
                for i, payload in enumerate(captured * 3):
                    self.forger.send("127.0.0.1", self.client_port, self.server_port, payload)
                    if i % 200 == 199:
                        time.sleep(0.02)
        peer.close()
        self.assert_serves_client()

    def test_forged_source_addresses(self):
        rng = self.random
        # From another loopback address, packets that claim to be the client's.
        stranger = HostilePeer(self.server_port, "127.0.0.2")
        payloads = [handshake(DISCONNECT, rng.randrange(1 << 32)).string("forged").bytes() for _ in range(200)]
        payloads += [connection_header(e, s, 0).raw(os.urandom(20)).bytes() for e in (0, 1) for s in range(512)]
        digest = stranger.challenge(99)
        payloads += [stranger.connect_request(99, digest, group=0).bytes()]  # its own, valid: a new peer
        self.spray(stranger, payloads)
        stranger.close()
        self.assert_serves_client()
        if not self.forger:
            self.skipTest("no raw socket: the client's own address cannot be forged here")
        # From the client's own address and port: disconnects with guessed sequences, connect
        # requests with new sequences and no valid digest, challenge requests.
        forged = [handshake(DISCONNECT, rng.randrange(1 << 32)).string("forged").bytes() for _ in range(500)]
        forged += [handshake(DISCONNECT, s).string("forged").bytes() for s in range(64)]
        forged += [handshake(CONNECT_REQUEST, 0xFFFFFFFF - i, *(rng.randrange(1 << 32) for _ in range(4)))
                   .string("SimpleNetConnection").u32(0).u32(0xFFFFFFFF).bytes() for i in range(200)]
        forged += [handshake(CHALLENGE_REQUEST, rng.randrange(1 << 32)).bytes() for _ in range(50)]
        for i, payload in enumerate(forged):
            self.forger.send("127.0.0.1", self.client_port, self.server_port, payload)
            if i % 200 == 199:
                time.sleep(0.02)
        self.assert_serves_client()
        # The other way: the server's address forged towards the client, which must not let go of
        # its server either.
        towards_client = [handshake(DISCONNECT, rng.randrange(1 << 32)).string("forged").bytes() for _ in range(500)]
        towards_client += [handshake(t, rng.randrange(1 << 32)).raw(os.urandom(20)).bytes()
                           for t in (CHALLENGE_RESPONSE, CONNECT_REJECT, CONNECT_ACCEPT) for _ in range(100)]
        for i, payload in enumerate(towards_client):
            self.forger.send("127.0.0.1", self.server_port, self.client_port, payload)
            if i % 200 == 199:
                time.sleep(0.02)
        self.assert_serves_client()
        # Blind connection packets from the address and port of a second client. The connection's
        # packets carry nothing a blind sender cannot guess (an epoch bit and 9-bit numbers), so a sweep
        # of every sequence number can put that client's connection out of step with the server's for
        # good: whether it comes through is not checked. The server goes on, and serves the others.
        victim_port = free_udp_port()
        victim = Program(["netClient.cs", str(self.server_port), str(victim_port)], self.dir.name)
        try:
            victim.wait_for("Got message: ")
            for i in range(1024):
                payload = connection_header(i & 1, i >> 1, rng.randrange(512)).raw(os.urandom(rng.randrange(40)))
                self.forger.send("127.0.0.1", victim_port, self.server_port, payload.bytes())
                if i % 200 == 199:
                    time.sleep(0.02)
            self.assert_serves_client()
        finally:
            code = victim.quit()
        self.assertEqual(code, 0, "\n".join(victim.lines[-40:]))
        self.assertFalse([line for line in victim.lines if any(mark in line for mark in SANITIZER_MARKS)])

    def test_floods_of_connect_requests(self):
        rng = self.random
        flood = HostilePeer(self.server_port, "127.0.0.3")
        payloads = [handshake(CHALLENGE_REQUEST, rng.randrange(1 << 32)).bytes() for _ in range(3000)]
        payloads += [handshake(CONNECT_REQUEST, rng.randrange(1 << 32), *(rng.randrange(1 << 32) for _ in range(4)))
                     .string("SimpleNetConnection").u32(0).u32(0xFFFFFFFF).bytes() for _ in range(3000)]
        self.spray(flood, payloads)
        flood.close()
        if self.forger:
            for i in range(3000):
                source = f"127.0.{rng.randrange(1, 250)}.{rng.randrange(1, 250)}"
                self.forger.send(source, rng.randrange(1024, 65536), self.server_port,
                                 handshake(CHALLENGE_REQUEST, i).bytes())
                if i % 200 == 199:
                    time.sleep(0.02)
        # Many peers that finish the handshake: each becomes a connection; the real client stays.
        peers = [HostilePeer(self.server_port, f"127.0.1.{i + 1}") for i in range(40)]
        mark = self.server.mark()
        for i, peer in enumerate(peers):
            self.assertTrue(peer.connect(1000 + i))
        self.server.wait_for_count("SERVER client ", len(peers), mark)
        self.assert_serves_client()
        for peer in peers:
            peer.close()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    KAVREL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
