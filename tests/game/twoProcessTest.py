#!/usr/bin/env python3
"""The demo's dedicated server and client as two kavrel processes over loopback: the handshake,
the ghosted object's messages, message events both ways, a lossy and delayed wire, the join
password (and what of it crosses the wire), a recorded demo played back, and chat lines between two
clients, hostile ones bounded, and a server's 3D sound heard on the client at its distance's level.
Play over the network raises only the rates a player left alone, and never saves them.

And the demo's mission served by a dedicated server: it loads without errors and its world reaches
the client as ghosts.

Usage: twoProcessTest.py <path to kavrel> <path to the demo's game folder> [<built content folder>]
                         [--shard K/N] [unittest arguments]
"""
import ctypes
import glob
import itertools
import math
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
import demoFlight  # noqa: E402
import programSupport  # noqa: E402

# Mesa draws on the program's own thread: see tests/program/programSupport.py.
os.environ.setdefault("LP_NUM_THREADS", "0")

KAVREL = None
GAME_DIR = None
CONTENT_DIR = None  # the build's content (terrain, sky, building, shapes), for the mission
WAIT = 120  # seconds; every wait is bounded, generously for sanitizer builds on a loaded machine
# Shots of one view a second apart: the pixels that change between them move with the clock.
SHOTS = 3


class Peer(programSupport.ConsoleProgram):
    """One kavrel process in a folder of its own, typed to through its console, its lines collected."""

    def __init__(self, folder, args, video="dummy", env=None, without=(), copies=None, patient=True):
        """`video` "offscreen" gives the peer its window (drawn offscreen), "dummy" none; `env` adds to
        the environment; `without` names files or folders of its folder to remove before it starts; `copies` maps
        names of files to add to the folder to the files they copy; `patient` as ConsoleProgram's."""
        # The demo's scripts, its start screen's among them, without what playing and scripts/run.sh
        # leave there (preferences, lit missions' caches, content copies).
        shutil.copytree(GAME_DIR, folder, dirs_exist_ok=True, ignore=programSupport.GENERATED)
        if CONTENT_DIR:
            shutil.copytree(CONTENT_DIR, os.path.join(folder, "content"), dirs_exist_ok=True)
            # As scripts/run.sh places it: the lights' texture where the engine looks for it.
            shutil.copytree(os.path.join(CONTENT_DIR, "common"), os.path.join(folder, "common"), dirs_exist_ok=True)
        for name in without:
            path = os.path.join(folder, name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
        for name, source in (copies or {}).items():
            shutil.copyfile(source, os.path.join(folder, name))
        shown = env and "DISPLAY" in env
        env = dict(os.environ, SDL_VIDEODRIVER=video, CI="true", KAVREL_ALLOW_INSTANCES="1", **(env or {}))
        if not shown:
            env.pop("DISPLAY", None)
        self.folder = folder
        super().__init__([KAVREL] + args + ["-console"], folder, env, WAIT, patient)
        if video == "offscreen" and "-connect" in args:
            # A client's window drew a frame on every pass of its loop, a millisecond apart: one at
            # most every 100 ms is plenty for what the tests ask (their pictures are still views),
            # and each software-drawn frame of the valley is tens of milliseconds of a processor
            # (at 30 ms a joined client took twice the CPU).
            self.type("$pref::timeManagerProcessInterval = 100;")

    def snapshot(self):
        with self.lock:
            return list(self.lines)


def received(lines):
    """What a client printed of the server's object and of message events, with the connection ids
    (which differ between runs) taken out."""
    kept = []
    for line in lines:
        if line.startswith("Got message: "):
            kept.append(line)
        elif line.startswith("RMSG "):
            kept.append(re.sub(r"^RMSG \d+  ", "RMSG  ", line))
    return kept


def is_data_packet(data):
    """A connection packet (bit 0 set) of type 0, a data packet: the type is bits 20 and 21 of the
    header, after the epoch bit, the 9-bit sequence and the 9-bit acknowledgement."""
    return len(data) >= 3 and data[0] & 1 and (int.from_bytes(data[:3], "little") >> 20) & 3 == 0


class UdpRelay:
    """Sits between a client and the server on loopback and keeps every datagram the client sends.
    While `hold_server_data` is set the server's data packets go no further: its pings and
    acknowledgements still do, so the server looks alive but sends nothing. While `drip_seconds` is
    set, one of its data packets goes through every that many seconds: a server dripping its data."""

    def __init__(self, server_port):
        self.server = ("127.0.0.1", server_port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.client = None
        self.from_client = []
        self.hold_server_data = False
        self.drip_seconds = 0
        self.last_drop = 0.0
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                data, source = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            except OSError:
                return
            if source == self.server:
                if self.client and self.drip_seconds and is_data_packet(data):
                    if time.time() - self.last_drop < self.drip_seconds:
                        continue
                    self.last_drop = time.time()
                if self.client and not (self.hold_server_data and is_data_packet(data)):
                    self.sock.sendto(data, self.client)
            else:
                self.client = source
                self.from_client.append(data)
                self.sock.sendto(data, self.server)

    def close(self):
        self.running = False
        self.thread.join(timeout=5)
        self.sock.close()


def write_tone(path, seconds=0.3, frequency=440, level=0.5, rate=22050):
    """A mono 16-bit sine: OpenAL places only mono sounds in 3D."""
    frames = b"".join(struct.pack("<h", int(level * 32767 * math.sin(2 * math.pi * frequency * i / rate)))
                      for i in range(int(seconds * rate)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames)


def bursts_rms(path, threshold=0.002, window=441):
    """The RMS level of each sounding stretch of the wave driver's 16-bit stereo recording (channels
    summed), measured away from its edges; silence is windows of 10 ms under `threshold`."""
    # The driver writes the extensible format, which Python's wave module does not read.
    with open(path, "rb") as f:
        riff = f.read()
    channels, data, at = 2, b"", 12
    while at + 8 <= len(riff):
        kind, size = riff[at:at + 4], struct.unpack("<I", riff[at + 4:at + 8])[0]
        if kind == b"fmt ":
            channels = struct.unpack("<H", riff[at + 10:at + 12])[0]
        elif kind == b"data":
            data = riff[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    data = data[:len(data) // 2 * 2]
    samples = struct.unpack(f"<{len(data) // 2}h", data)
    mono = [sum(samples[i:i + channels]) / 32768.0 for i in range(0, len(samples), channels)]
    loud = [math.sqrt(sum(v * v for v in mono[i:i + window]) / window) > threshold
            for i in range(0, len(mono) - window, window)]
    stretches, start = [], None
    for index, on in enumerate(loud + [False]):
        if on and start is None:
            start = index
        elif not on and start is not None:
            stretches.append((start, index))
            start = None
    levels = []
    for first, last in stretches:
        middle = mono[(first + 5) * window:(last - 5) * window]
        if middle:
            levels.append(math.sqrt(sum(v * v for v in middle) / len(middle)))
    return levels


class VirtualDisplay:
    """An X server of its own (Xvfb, no window manager), and another program's window that can take
    the focus from the windows on it."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            self.proc.wait()
            raise unittest.SkipTest("Xvfb did not start")
        self.name = ":" + number
        self.x11 = None

    def take_focus(self):
        """Maps a window of this test's own and gives it the keyboard focus."""
        x11 = ctypes.CDLL("libX11.so.6")
        pointer, xid, integer = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
        for name, result, arguments in (
                ("XOpenDisplay", pointer, [ctypes.c_char_p]),
                ("XDefaultRootWindow", xid, [pointer]),
                ("XCreateSimpleWindow", xid, [pointer, xid, integer, integer] + [ctypes.c_uint] * 3 + [xid, xid]),
                ("XMapRaised", integer, [pointer, xid]),
                ("XSetInputFocus", integer, [pointer, xid, integer, xid]),
                ("XSync", integer, [pointer, integer]),
                ("XCloseDisplay", integer, [pointer])):
            getattr(x11, name).restype = result
            getattr(x11, name).argtypes = arguments
        display = x11.XOpenDisplay(self.name.encode())
        if not display:
            raise AssertionError("cannot open the display " + self.name)
        window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 100, 100, 200, 200, 0, 0, 0)
        x11.XMapRaised(display, window)
        x11.XSync(display, 0)
        x11.XSetInputFocus(display, window, 2, 0)  # RevertToParent, CurrentTime
        x11.XSync(display, 0)
        self.x11 = (x11, display)

    def close(self):
        if self.x11:
            self.x11[0].XCloseDisplay(self.x11[1])
        self.proc.terminate()
        self.proc.wait()


IDLE_SECONDS = 5
# 2% of a core over the span; a spinning loop uses the whole span.
IDLE_CPU_LIMIT = 0.02 * IDLE_SECONDS


def process_cpu_seconds(pid):
    """User and system CPU time the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def refusals(peer, name):
    """What the server's reports of refused commands from the client `name` counted, by command,
    and how many report lines there were."""
    counts, reports = {}, 0
    for line in peer.snapshot():
        found = re.match(rf"^Too many commands from {re.escape(name)}: refused (.*)\.$", line)
        if found:
            reports += 1
            for command, count in re.findall(r"(\w+) (\d+)", found.group(1)):
                counts[command] = counts.get(command, 0) + int(count)
    return counts, reports


def query_info(port):
    """The server's info response to an info query with short strings: its status and counts."""
    key = 0x00070001
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.settimeout(2)
        # Asked again every 2 s for a minute: a loaded sanitizer build may answer late, and a late
        # answer to an earlier ask (the same key) counts.
        for _ in range(30):
            sock.sendto(struct.pack("<BBI", 18, 2, key), ("127.0.0.1", port))
            try:
                data, _ = sock.recvfrom(2048)
            except socket.timeout:
                continue
            if data[0] != 20 or struct.unpack_from("<I", data, 2)[0] != key:
                continue
            at = 6
            for _ in range(3):  # game type, mission type, mission name
                at += 1 + data[at]
            status, players, max_players = data[at], data[at + 1], data[at + 2]
            return {"dedicated": bool(status & 1), "players": players, "max": max_players}
    raise AssertionError("no info response from the server")


class TwoProcesses(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.peers = []

    def tearDown(self):
        for peer in self.peers:
            peer.quit()
        self.dir.cleanup()

    def start(self, name, args, video="dummy", env=None, without=(), copies=None, patient=True):
        peer = Peer(os.path.join(self.dir.name, name), args, video, env, without, copies, patient)
        self.peers.append(peer)
        return peer

    def start_server(self, extra=(), copies=None, name="server"):
        """A dedicated server on a free port (the system picks it); returns it and the port."""
        server = self.start(name, ["-dedicated", "-port", "0"] + list(extra), copies=copies)
        port = int(server.wait_for(r"UDP initialized on port (\d+)").group(1))
        server.wait_for(r"^Dedicated server ready\.")
        return server, port

    @staticmethod
    def hold_bots(server):
        """The skirmish's bots stop fighting: they stand and hold their fire."""
        server.type('skirmishBotsFight(false); echo("bots " @ "held");')
        server.wait_for(r"^bots held$")

    @staticmethod
    def hold_world(server):
        """The valley keeps still for a picture: the bots held, the turret's shots stopped and the
        racer that laps the lake taken away, so that two servers started apart show the same view."""
        TwoProcesses.hold_bots(server)
        server.type('cancel($Mission::turretTimer); Turret.setImageTrigger(0, false);'
                    ' if (isObject(LakeCar)) LakeCar.delete(); echo("world " @ "held");')
        server.wait_for(r"^world held$")

    def terrain_visitor(self, name, port, stall_ms):
        """A client joining through the port without the valley's terrain, its stall limit set and the
        game's least rate its own: the tests of a download's time-outs."""
        client = self.start(name, ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen",
                            without=["content/terrains/demo.ter"], patient=False)
        client.type(f"$pref::Net::DownloadStallTimeout = {stall_ms};")
        return client

    def test_client_joins_receives_the_ghost_and_messages_and_its_demo_plays_back(self):
        server, port = self.start_server()
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}", "-record", "session.dem"])
        client.wait_for(r"^Connection established \d+$")
        client.wait_for(r"^Connected to the server\.$")
        server.wait_for(r"^Client \d+ connected from IP:127\.0\.0\.1:\d+$")
        client.wait_for(r"^Got message: Hello World!$")
        client.wait_for(r"^Got message: tick 1$")
        client.wait_for(r"^Got message: tick 2$")

        # A second recording is refused: the first goes on.
        client.type('ServerConnection.startRecording("demos/again.dem");'
                    ' echo("recording " @ ServerConnection.isDemoRecording());')
        client.wait_for(r"^recording 1$")
        self.assertFalse(os.path.exists(os.path.join(client.folder, "demos", "again.dem")))
        client.type('msg(ServerConnection, "hello server");')
        server.wait_for(r"^RMSG \d+  hello server$")
        server.type('msg(ClientGroup.getObject(0), "hello client");')
        client.wait_for(r"^RMSG \d+  hello client$")
        client.wait_for(r"^Got message: tick 3$")

        self.assertEqual(client.quit(), 0)
        server.wait_for(r"^Client \d+ disconnected\.$")
        live = received(client.snapshot())
        self.assertEqual(live[0], "Got message: Hello World!")
        self.assertIn("RMSG  hello client", live)

        # The recording plays back to the same lines, without a server.
        demo = os.path.join(client.folder, "demos", "session.dem")
        self.assertTrue(os.path.getsize(demo) > 8)
        player = self.start("client", ["-playDemo", "session.dem"])
        player.wait_for(r"^Demo playback complete\.$")
        self.assertEqual(player.quit(), 0)
        self.assertEqual(received(player.snapshot()), live)

        # A demo that names another protocol version plays as any other; none at all is refused; a cut one
        # plays what it holds and says so.
        with open(demo, "rb") as f:
            recorded = f.read()
        # Cut one byte into the header of a block about two thirds in: a cut that fell between two
        # blocks would leave a whole, shorter demo.
        starts = []
        at = 8 + int.from_bytes(recorded[4:8], "little")
        while at + 2 <= len(recorded):
            starts.append(at)
            at += 2 + (int.from_bytes(recorded[at:at + 2], "little") & 0xFFF)
        cut = next((start for start in starts if start >= len(recorded) * 2 // 3), starts[-1])
        variants = {"other.dem": b"\x0b\x00\x00\x00" + recorded[4:], "cut.dem": recorded[:cut + 1]}
        for name, data in variants.items():
            with open(os.path.join(client.folder, "demos", name), "wb") as f:
                f.write(data)
        # A refused one ends the program by itself, with a failure; the other version's plays to its end.
        for name, expected, status in (("other.dem", r"^Demo playback complete\.$", 0),
                                       ("missing.dem", r"^Unable to open demo file demos/missing\.dem\.$", 1),
                                       ("cut.dem", r"^The demo demos/cut\.dem could not be played to its end: it is cut short", 1)):
            player = self.start("client", ["-playDemo", name])
            player.wait_for(expected)
            self.assertEqual(player.quit(), status)
            if name == "cut.dem":
                shown = received(player.snapshot())
                self.assertEqual(shown, live[:len(shown)])
            if name == "other.dem":
                self.assertEqual(received(player.snapshot()), live)

    def test_ordered_messages_and_the_last_state_cross_a_lossy_delayed_wire(self):
        server, port = self.start_server(["-netsim", "0.3", "100"])
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}", "-netsim", "0.3", "100"])
        # The message object is ghosted once the datablocks are in: by then over this wire its first
        # message may have given way to the ticks'.
        client.wait_for(r"^Got message: (Hello World!|tick \d+)$")
        count = 30
        client.type(f'for ($i = 1; $i <= {count}; $i++) msg(ServerConnection, "up " @ $i);')
        server.type(f'for ($i = 1; $i <= {count}; $i++) msg(ClientGroup.getObject(0), "down " @ $i);'
                    ' ServerMessage.setMessage("last state");')
        server.wait_for(rf"^RMSG \d+  up {count}$")
        client.wait_for(rf"^RMSG \d+  down {count}$")
        client.wait_for(r"^Got message: last state$")
        # A repeat would come within a few resends; give it the time.
        time.sleep(2)
        ups = [line.split("  ", 1)[1] for line in server.snapshot() if line.startswith("RMSG ")]
        downs = [line.split("  ", 1)[1] for line in client.snapshot() if line.startswith("RMSG ")]
        self.assertEqual(ups, [f"up {i}" for i in range(1, count + 1)])
        self.assertEqual(downs, [f"down {i}" for i in range(1, count + 1)])

    def test_join_password_right_wrong_and_never_on_the_wire(self):
        password = "kavrel-open-sesame"
        server, port = self.start_server(["-password", password])
        for name, sent, accepted in (("right", password, True), ("wrong", password + "x", False),
                                     ("none", "", False)):
            with self.subTest(name):
                relay = UdpRelay(port)
                try:
                    args = ["-connect", f"IP:127.0.0.1:{relay.port}"]
                    if sent:
                        args += ["-password", sent]
                    client = self.start(name, args)
                    if accepted:
                        client.wait_for(r"^Connected to the server\.$")
                        client.wait_for(r"^Got message: Hello World!$")
                    else:
                        client.wait_for(r"^The server refused the password: join again with the server's password\.$")
                    requests = [d for d in relay.from_client if d and d[0] == 32]
                    self.assertTrue(requests, "no connect request passed the relay")
                    for datagram in relay.from_client:
                        self.assertNotIn(b"open-sesame", datagram)
                    client.quit()
                finally:
                    relay.close()
        self.assertNotIn(password, "\n".join(server.snapshot()))
        # A refused request is answered to the client alone: the server prints no line of its own.
        self.assertNotIn("readConnectRequest", "\n".join(server.snapshot()))

    def test_server_play3d_is_heard_on_the_client_at_its_distance(self):
        server, port = self.start_server()
        server.type("datablock AudioDescription(LoopbackTone3D) { volume = 1; is3D = true; "
                    "referenceDistance = 1; maxDistance = 50; };")
        server.type('datablock AudioProfile(LoopbackTone) { filename = "sounds/tone.wav"; '
                    "description = LoopbackTone3D; };")
        # OpenAL Soft's wave driver writes what the client plays into its folder.
        scratch = os.path.join(self.dir.name, "sound")
        os.makedirs(scratch)
        recording = os.path.join(scratch, "out.wav")
        conf = os.path.join(scratch, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                    f"hrtf = false\n[wave]\nfile = {recording}\n")
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"],
                            env={"ALSOFT_CONF": conf, "ALSOFT_DRIVERS": "wave"})
        os.makedirs(os.path.join(client.folder, "sounds"), exist_ok=True)
        write_tone(os.path.join(client.folder, "sounds", "tone.wav"))
        server.wait_for(r"^Datablocks loaded by Player 1\.$")
        client.type('echo("audio " @ ($Demo::audio ? 1 : OpenALInitDriver()));')
        client.wait_for(r"^audio 1$")
        # The listener takes the camera's place at the client's next audio update once it controls it:
        # two passes of the client's loop after the control object came, the update has been.
        client.wait_for(r"^Control object set\.$")
        client.type('schedule(1, 0, schedule, 1, 0, echo, "listener " @ "placed");')
        client.wait_for(r"^listener placed$")

        # Straight below the client's listener, which follows its camera, two and four units away,
        # apart in time. Events reach the client in order: the command after each sound tells when
        # the client has started it, however slow it runs.
        client.type('function clientCmdPlayedAt(%distance) { echo("sound " @ %distance @ " started"); }'
                    ' echo("played at " @ "defined");')
        client.wait_for(r"^played at defined$")
        for distance in (2, 4):
            mark = server.mark()
            server.type('echo("played " @ ClientGroup.getObject(0).play3D(LoopbackTone, VectorAdd('
                        f'ClientGroup.getObject(0).camera.getPosition(), "0 0 -{distance}") SPC "0 0 1 0"));'
                        f" commandToClient(ClientGroup.getObject(0), 'PlayedAt', {distance});")
            self.assertEqual(server.wait_for(r"^played (\d+)$", after=mark).group(1), "1")
            client.wait_for(rf"^sound {distance} started$")
            time.sleep(1.0)
        self.assertEqual(client.quit(), 0)

        levels = bursts_rms(recording)
        self.assertEqual(len(levels), 2, levels)
        # The inverse-distance model: twice as far is half as loud (5%).
        self.assertAlmostEqual(levels[0] / levels[1], 2.0, delta=0.1)

    def test_play_over_the_network_raises_only_the_rates_a_player_left_alone_and_saves_none(self):
        # Each player set one rate by hand; the other two are the engine's own (32, 10, 200).
        hand = os.path.join(self.dir.name, "prefs")
        os.makedirs(hand)
        for name, text in (("server.cs", "$pref::Net::PacketRateToClient = 16;\n"),
                           ("client.cs", "$pref::Net::PacketSize = 300;\n")):
            with open(os.path.join(hand, name), "w") as f:
                f.write(text)
        rates = 'echo("rates " @ $pref::Net::PacketRateToServer SPC $pref::Net::PacketRateToClient SPC $pref::Net::PacketSize);'
        server, port = self.start_server(copies={"prefs.cs": os.path.join(hand, "server.cs")})
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"],
                            copies={"prefs.cs": os.path.join(hand, "client.cs")})
        client.wait_for(r"^Control object set\.$")
        server.type(rates)
        self.assertEqual(server.wait_for(r"^rates (.*)$").group(1), "32 16 450")
        client.type(rates)
        self.assertEqual(client.wait_for(r"^rates (.*)$").group(1), "32 32 300")

        # The datablocks the server sent sit in the connection's group and are no client effect: they
        # are counted out without a word on the console.
        client.type('echo("blocks " @ ServerConnection.getCount());')
        self.assertGreaterEqual(int(client.wait_for(r"^blocks (\d+)$").group(1)), 40)
        after = client.mark()
        client.type('echo("effects " @ clientEffectCount());')
        self.assertEqual(client.wait_for(r"^effects (.*)$", after=after).group(1), "0")
        counted = client.snapshot()[after:]
        said = [line for line in counted if not re.match(r"^(% |effects |Got message: )", line)]
        self.assertFalse(said, said[:4])

        def saved(peer):
            with open(os.path.join(peer.folder, "prefs.cs")) as f:
                text = f.read()
            return " ".join(re.search(r'^\$pref::Net::%s = "(\d+)";$' % name, text, re.M).group(1)
                            for name in ("PacketRateToServer", "PacketRateToClient", "PacketSize"))

        # Saved in the session (as the options dialog does): the player's own, the session goes on.
        client.type('savePrefs(); echo("saved " @ "now");')
        client.wait_for(r"^saved now$")
        self.assertEqual(saved(client), "32 10 300")
        after = client.mark()
        client.type(rates)
        self.assertEqual(client.wait_for(r"^rates (.*)$", after=after).group(1), "32 32 300")
        # Leaving gives back the engine's own; a rate set by hand in the session is the player's.
        client.type('$pref::Net::PacketSize = 350; disconnectFromServer();')
        client.wait_for(r"^Disconnected from the server\.$")
        after = client.mark()
        client.type(rates)
        self.assertEqual(client.wait_for(r"^rates (.*)$", after=after).group(1), "32 10 350")
        # A preference changed elsewhere saves them all when the program ends, the server's too.
        for peer in (client, server):
            peer.type("$Demo::prefsChanged = true;")
            self.assertEqual(peer.quit(), 0)
        self.assertEqual(saved(client), "32 10 350")
        self.assertEqual(saved(server), "32 16 200")

    def test_idle_dedicated_server_sleeps(self):
        server, _ = self.start_server()
        # Settled first: start-up (script compiling, a sanitizer's own start) is not idling.
        time.sleep(1)
        before = process_cpu_seconds(server.proc.pid)
        time.sleep(IDLE_SECONDS)
        used = process_cpu_seconds(server.proc.pid) - before
        # A loop that spins uses the whole span; one that waits for its ticks, a few milliseconds.
        self.assertLess(used, IDLE_CPU_LIMIT, f"{used:.3f} s of CPU in {IDLE_SECONDS} s idle")
        server.wait_for(r"^Dedicated server ready\.")

    def test_a_host_behind_another_window_lets_a_player_join_at_once(self):
        if not shutil.which("Xvfb"):
            self.skipTest("Xvfb is missing")
        screen = VirtualDisplay()
        self.addCleanup(screen.close)
        host = self.start("host", ["-run"], video="x11", env={"DISPLAY": screen.name})
        host.type('function windowFocusChanged(%active) { echo("host focus " @ %active); }')
        host.type('if (isObject(Canvas) && hostGame(0, "")) echo("hosting");')
        host.wait_for(r"^hosting$")
        port = int(host.wait_for(r"UDP initialized on port (\d+)").group(1))
        screen.take_focus()
        host.wait_for(r"^host focus 0$")

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"])
        # From the client's port, opened just before it asks to join: its own start-up (seconds of
        # a sanitizer build on a loaded machine) is not the join.
        client.wait_for(r"UDP initialized on port \d+")
        started = time.time()
        client.wait_for(r"^Control object set\.$")
        joined = time.time() - started
        host.wait_for(r"^Chat: Player 2 joined the game\.$")
        # A window behind another waited out its whole background sleep (3 s) between two passes:
        # this join took 40 s and more. A loaded machine with a sanitizer build needs a few seconds.
        self.assertLess(joined, 20, f"the join took {joined:.1f} s")
        self.assertNotIn("host focus 1", host.snapshot())

    def test_the_start_screen_says_why_hosting_failed_and_why_a_connection_ended(self):
        shown = ('echo("shown " @ StartNotice.text @ "|" @ StartPanel.isVisible() @ StartNotice.isVisible()'
                 ' @ (Canvas.getContent() == StartScreen.getId()));')
        # Hosting on a port another program holds.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
            taken.bind(("", 0))
            port = taken.getsockname()[1]
            host = self.start("host", ["-host", "-port", str(port)], video="offscreen")
            host.wait_for(rf"^Cannot host: port {port} is in use or not allowed\.$")
            host.type(shown)
            self.assertEqual(host.wait_for(r"^shown (.*)$").group(1),
                             f"Cannot host: port {port} is in use or not allowed.|111")

        # A player who joined with -connect, when the server stops: back on the start screen, which says why.
        server, port = self.start_server()
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$")
        self.assertEqual(server.quit(), 0)
        client.wait_for(r"^The server ended the connection: Server shutting down\.$")
        client.type(shown)
        self.assertEqual(client.wait_for(r"^shown (.*)$").group(1),
                         "The server ended the connection: Server shutting down.|111")
        self.assertIsNone(client.proc.poll())

    def test_server_query_reports_the_players_now_and_the_limit(self):
        server, port = self.start_server()
        info = query_info(port)
        self.assertEqual((info["dedicated"], info["players"]), (True, 0))
        self.assertGreater(info["max"], 0)  # $Pref::Server::MaxPlayers, 16 unless a prefs file says
        first = self.start("first", ["-connect", f"IP:127.0.0.1:{port}"])
        first.wait_for(r"^Connected to the server\.$")
        second = self.start("second", ["-connect", f"IP:127.0.0.1:{port}"])
        second.wait_for(r"^Connected to the server\.$")
        self.assertEqual(query_info(port)["players"], 2)
        self.assertEqual(first.quit(), 0)
        server.wait_for(r"^Player 1 left the game\.$")
        self.assertEqual(query_info(port)["players"], 1)
        # Names are still given out afresh: the count of players now is not the count of joins.
        third = self.start("third", ["-connect", f"IP:127.0.0.1:{port}"])
        third.wait_for(r"^Chat: Player 3 joined the game\.$")
        self.assertEqual(query_info(port)["players"], 2)

    def test_clients_joining_and_leaving_while_objects_come_change_and_go_each_hold_every_object(self):
        """One client joined throughout and three that join, stay 5 to 15 s and leave, again and again
        until six have come and gone, while the server makes, changes or deletes one of 48 objects always
        in scope every 250 ms. A slow wire (100 ms each way) makes each join last long enough for objects
        to come meanwhile."""
        slow = ["-netsim", "0", "100"]
        server, port = self.start_server(slow)
        address = f"IP:127.0.0.1:{port}"
        # Each object's message names it and its latest change: a client's lines show whether the
        # latest state of each reached it.
        server.type('function churnObjects() { if (!$churning) return; %k = getRandom(47); %o = $churned[%k];'
                    ' if (!isObject(%o)) { %o = new SimpleNetObject(); %o.setScopeAlways(); $churned[%k] = %o; }'
                    ' else if (getRandom(1) == 0) %o.delete();'
                    ' if (isObject(%o)) { $latest[%k] = "object " @ %k @ " change " @ $changes++;'
                    ' %o.setMessage($latest[%k]); } schedule(250, 0, churnObjects); }'
                    ' $churning = true; churnObjects(); echo("churn " @ "started");')
        server.wait_for(r"^churn started$")
        joined = r"^Control object set\.$"
        steady = self.start("steady", ["-connect", address] + slow)
        steady.wait_for(joined, timeout=120)

        stays = random.Random(106)
        churners = [None] * 3
        leave_at = [0.0] * len(churners)
        starts = itertools.count()
        left = 0
        # Until six have joined, stayed and left: the others are then joining or in the game. A wait
        # for a join that never comes ends at the deadline.
        deadline = time.time() + 5 * WAIT
        while left < 6:
            self.assertLess(time.time(), deadline, f"{left} clients came and went")
            for i, peer in enumerate(churners):
                if peer is None:
                    churners[i] = self.start("churner%d" % next(starts), ["-connect", address] + slow)
                    leave_at[i] = 0.0
                elif not leave_at[i]:
                    if any(re.search(joined, line) for line in peer.snapshot()):
                        leave_at[i] = time.time() + stays.uniform(5, 15)
                elif time.time() >= leave_at[i]:
                    self.assertEqual(peer.quit(), 0)
                    churners[i] = None
                    left += 1
            time.sleep(0.25)
        self.assertGreaterEqual(next(starts), 6)

        # The server stops: every client still there then holds each object, in its latest state,
        # and no other.
        server.type('$churning = false; for ($k = 0; $k < 48; $k++) if (isObject($churned[$k]))'
                    ' echo("held: " @ $latest[$k]); echo("objects " @ "listed");')
        server.wait_for(r"^objects listed$")
        held = [line[len("held: "):] for line in server.snapshot() if line.startswith("held: ")]
        self.assertTrue(held)
        count = ('$c = 0; for ($i = 0; $i < ServerConnection.getCount(); $i++)'
                 ' $c += ServerConnection.getObject($i).getClassName() $= "SimpleNetObject"; echo("held " @ $c);')
        for peer in [steady] + [p for p in churners if p]:
            peer.wait_for(joined, timeout=120)
            deadline = time.time() + WAIT
            while True:
                lines = set(peer.snapshot())
                lacking = [m for m in held if "Got message: " + m not in lines]
                mark = peer.mark()
                peer.type(count)
                # The server's own message object is one of them.
                ghosts = int(peer.wait_for(r"^held (\d+)$", after=mark).group(1)) - 1
                if (not lacking and ghosts == len(held)) or time.time() > deadline:
                    break
                time.sleep(1)
            self.assertEqual(lacking, [], peer.folder)
            self.assertEqual(ghosts, len(held), peer.folder)

    def test_chat_lines_reach_every_client_bounded_with_join_and_leave_notices(self):
        server, port = self.start_server()
        address = f"IP:127.0.0.1:{port}"
        # The first client has its window (offscreen), so its chat view is awake and its chat key works.
        first = self.start("first", ["-connect", address], video="offscreen")
        first.wait_for(r"^Chat: Player 1 joined the game\.$")
        second = self.start("second", ["-connect", address])
        second.wait_for(r"^Chat: Player 2 joined the game\.$")
        first.wait_for(r"^Chat: Player 2 joined the game\.$")

        # The chat key opens the line; Return (the line's command) sends it and closes the line.
        first.type('eval(moveMap.getCommand(keyboard, "t") @ "(1);"); echo("entry open " @ ChatEntry.isVisible());')
        first.wait_for(r"^entry open 1$")
        first.type('ChatEntry.setText("hello from the first"); eval(ChatEntry.altCommand);'
                   ' echo("entry closed " @ ChatEntry.isVisible());')
        first.wait_for(r"^entry closed 0$")
        server.wait_for(r"^Chat Player 1: hello from the first$")
        second.wait_for(r"^Chat: Player 1: hello from the first$")
        first.wait_for(r"^Chat: Player 1: hello from the first$")
        first.type('echo("view before " @ getWord(ChatView.getExtent(), 1) @ " " @ ChatMessages.getNumLines());')
        before = first.wait_for(r"^view before (\d+) (\d+)$")
        line_height = int(before.group(1)) // int(before.group(2))

        # Sent around the entry: control characters (a colour code, a line break, a tab, delete) and more
        # than the wire and the server allow; then a line whose cut would fall inside a two-byte character.
        second.type('$s = "x\\c2y\\n\\tz\\x7f"; for ($i = 0; $i < 30; $i++) $s = $s @ "abcdefghij";'
                    " commandToServer('ChatMessage', $s);")
        bounded = ("xyz" + "abcdefghij" * 30)[:120]
        second.type('$s = "  "; for ($i = 0; $i < 119; $i++) $s = $s @ "a"; commandToServer(\'ChatMessage\', $s @ "\\xc3\\xa9b");')
        for peer in (first, second):
            peer.wait_for("^Chat: Player 2: " + re.escape(bounded) + "$")
            peer.wait_for(r"^Chat: Player 2: a{119}$")
        first.type('$n = ChatMessages.getNumLines(); echo("vector " @ $n @ " " @ expandEscape(ChatMessages.getLineText($n - 2)));'
                   ' echo("view after " @ getWord(ChatView.getExtent(), 1) @ " scrolled " @ ChatScroll.getScrollPositionY());')
        self.assertEqual(first.wait_for(r"^vector (\d+) (.*)$").group(2), "Player 2: " + bounded)
        after = first.wait_for(r"^view after (\d+) scrolled (\d+)$")
        # The long lines wrap (more view lines than messages) and the view follows the newest.
        self.assertGreater(int(after.group(1)), (int(before.group(2)) + 3) * line_height)
        self.assertGreater(int(after.group(2)), 0)

        # A flood: the burst passes, the rest is dropped, and after a pause lines pass again.
        second.type('for ($i = 0; $i < 20; $i++) commandToServer(\'ChatMessage\', "flood " @ $i);'
                    ' schedule(2500, 0, commandToServer, \'ChatMessage\', "after the flood");')
        server.wait_for(r"^Too many commands from Player 2: refused ChatMessage \d+\.$")
        first.wait_for(r"^Chat: Player 2: after the flood$")
        self.assertNotIn("Chat: Player 2: flood 19", first.snapshot())

        self.assertEqual(second.quit(), 0)
        first.wait_for(r"^Chat: Player 2 left the game\.$")
        self.assertNotRegex("\n".join(first.snapshot() + server.snapshot()),
                            r"[Uu]nknown command|[Uu]nable to find|[Ss]yntax error|parse error")

    def check_datablocks_and_moves(self, netsim):
        server, port = self.start_server(netsim)
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"] + netsim)
        client.wait_for(r"^Control object set\.$", timeout=120)
        server.wait_for(r"^Datablocks loaded by Player 1\.$")
        progress = [line for line in client.snapshot() if line.startswith("Datablock ")]
        total = int(re.match(r"Datablock \d+ of (\d+)$", progress[-1]).group(1))
        self.assertGreaterEqual(total, 40)
        self.assertEqual(progress, [f"Datablock {i} of {total}" for i in range(1, total + 1)])

        # The move globals fly the observer camera on the server; the client's prediction ends where it does.
        client.type('function stopMoving() { $mvForwardAction = 0; $mvRightAction = 0; echo("moves " @ "stopped"); }'
                    ' $mvForwardAction = 1; $mvRightAction = 0.5; schedule(1000, 0, stopMoving);')
        client.wait_for(r"^moves stopped$")
        # The last moves reach the server, and its answer the client, a while later on a slow machine
        # or a lossy wire: both are asked again until they agree or the wait runs out.
        deadline = time.time() + WAIT
        while True:
            client_mark, server_mark = client.mark(), server.mark()
            client.type("cameraPosition();")
            server.type('echo("server camera " @ ClientGroup.getObject(0).camera.getPosition());')
            here = client.wait_for(r"^Camera at (\S+) (\S+) (\S+)$", after=client_mark).groups()
            there = server.wait_for(r"^server camera (\S+) (\S+) (\S+)$", after=server_mark).groups()
            if here == there or time.time() > deadline:
                break
            time.sleep(0.5)
        self.assertEqual(here, there)
        self.assertGreater(float(there[1]), 10.0)
        self.assertEqual(float(there[0]), float(there[1]) / 2)

    def test_datablocks_arrive_and_moves_fly_the_camera(self):
        self.check_datablocks_and_moves([])

    def test_datablocks_and_moves_over_a_lossy_delayed_wire(self):
        self.check_datablocks_and_moves(["-netsim", "0.3", "100"])

    def test_mission_loads_cleanly_and_its_world_reaches_the_client(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        loading = server.snapshot()
        loading = loading[next(i for i, line in enumerate(loading) if "Executing missions/valley.mis" in line):]
        loaded = next(i for i, line in enumerate(loading) if re.search(r"Mission valley loaded: \d+ objects", line))
        self.assertNotRegex("\n".join(loading[:loaded]),
                            r"(?i)error|cannot|could not|unknown command|unable|missing|refused|failed")
        # A death hands the client a death camera and a respawn its new player, either of which would
        # come between the loop camera's two toggles below: the bots are held still.
        self.hold_bots(server)
        # The sky's textures and the terrain's draw need a GL context: the client draws offscreen.
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=120)
        # The world, and the test field's turret (a static shape with its gun image), its shot's and
        # dropped box's datablocks, the target marker, the lamp, the loop camera's datablock and the
        # client's player with its datablock.
        world = {"MissionArea", "TerrainBlock", "Sky", "Sun", "WaterBlock", "InteriorInstance", "StaticShape", "Player",
                 "PlayerData", "AudioEmitter", "Item", "MissionMarker", "ShapeBaseImageData", "ProjectileData",
                 "ItemData", "MissionMarkerData", "PathCameraData", "vgLightObject"}
        # The objects in scope keep arriving after the control object: listed again until all are here.
        deadline = time.time() + WAIT
        for listing in itertools.count():
            client.type('for ($i = 0; $i < ServerConnection.getCount(); $i++) '
                        'echo("ghost " @ ServerConnection.getObject($i).getClassName());'
                        ' echo("ghosts listed %d");' % listing)
            client.wait_for(r"^ghosts listed %d$" % listing)
            lines = client.snapshot()
            end = lines.index("ghosts listed %d" % listing)
            start = lines.index("ghosts listed %d" % (listing - 1)) + 1 if listing else 0
            classes = {line.split()[1] for line in lines[start:end] if re.match(r"^ghost \w+$", line)}
            if world <= classes or time.time() > deadline:
                break
            time.sleep(0.25)
        self.assertTrue(world <= classes, classes)
        # The turret fires every two seconds: a shot is ghosted while it flies (looked for over a
        # minute: a loaded machine's client may run few frames a second).
        client.type('function seekShot(%n) { for ($i = 0; $i < ServerConnection.getCount(); $i++)'
                    ' if (ServerConnection.getObject($i).getClassName() $= "Projectile") { echo("shot seen"); return; }'
                    ' if (%n > 0) schedule(50, 0, seekShot, %n - 1); else echo("no shot"); } seekShot(1200);')
        self.assertEqual(client.wait_for(r"^(shot seen|no shot)$").group(1), "shot seen")
        # The loop camera is one command away and back.
        control = "ClientGroup.getObject(0).getControlObject().getClassName()"
        client.type("commandToServer('TogglePathCamera');")
        self.assertEqual(server.poll(control, "control", "PathCamera"), "PathCamera")
        client.type("commandToServer('TogglePathCamera');")
        self.assertEqual(server.poll(control, "control", "Player"), "Player")
        self.assertNotRegex("\n".join(client.snapshot()), r"connection failed|Connection error|Could not locate")
        # The bare server's test ticks stay out of a mission's console.
        server.type('schedule(3 * $Server::TickMs, 0, echo, "three ticks" @ " on");')
        server.wait_for(r"^three ticks on$")
        client.type('echo("client caught" @ " up");')
        client.wait_for(r"^client caught up$")
        self.assertFalse([line for line in client.snapshot() if line.startswith("Got message: tick")])

    def test_every_server_command_answers_its_asker_and_a_flood_reaches_the_others_no_faster_than_chat(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        server.type('skirmishBotsFight(false); function clientNamed(%n) { for (%i = 0; %i < ClientGroup.getCount(); %i++)'
                    ' if (ClientGroup.getObject(%i).name $= %n) return ClientGroup.getObject(%i); return 0; }'
                    ' echo("bots " @ "held");')
        server.wait_for(r"^bots held$")
        address = f"IP:127.0.0.1:{port}"
        flooder = self.start("flooder", ["-connect", address], video="offscreen")
        flooder.wait_for(r"^Control object set\.$", timeout=120)
        other = self.start("other", ["-connect", address], video="offscreen")
        other.wait_for(r"^Control object set\.$", timeout=120)
        other.wait_for(r"^Chat: Player 2 joined the game\.$")

        def notices(peer, pattern):
            return [line for line in peer.snapshot() if re.match(pattern, line)]

        # The storm key, 50 times at once: each turn tells everyone, so it is paid from the asker's chat
        # allowance (a burst of 5, then one a second); the rest is refused on the server.
        storm = r"^Chat: (A storm is coming|The storm passes)\.$"
        # Commands are taken in order, and the server's notices reach a client in order: the last
        # command's echo follows every refusal, its notice every passed turn's.
        server.type('function serverCmdStormSent(%client) { echo("storm flood " @ "received");'
                    ' chatNoticeToAll("storm " @ "notices sent", 0); } echo("storm " @ "end defined");')
        server.wait_for(r"^storm end defined$")
        started = time.monotonic()
        flooder.type("for ($i = 0; $i < 50; $i++) commandToServer('ToggleStorm'); commandToServer('StormSent');")
        server.wait_for(r"^storm flood received$", timeout=120)
        elapsed = time.monotonic() - started
        # The other player heard each passed turn once, and no more.
        other.wait_for(r"^Chat: storm notices sent$", timeout=120)
        passed = len(notices(other, storm))
        self.assertGreaterEqual(passed, 5)
        self.assertLessEqual(passed, 5 + int(elapsed) + 1)
        # Every other turn was refused, and counted in the server's reports (the last once its interval
        # is over).
        deadline = time.time() + WAIT
        while refusals(server, "Player 1")[0].get("ToggleStorm", 0) < 50 - passed and time.time() < deadline:
            time.sleep(0.25)
        self.assertEqual(refusals(server, "Player 1")[0].get("ToggleStorm", 0), 50 - passed)
        # The allowance refills: after a pause the key works again.
        time.sleep(2.5)
        flooder.type("commandToServer('ToggleStorm');")
        for _ in range(600):
            if len(notices(other, storm)) == passed + 1:
                break
            time.sleep(0.1)
        self.assertEqual(len(notices(other, storm)), passed + 1)

        # Picking up: the first within reach takes the box and everyone hears it once; the box is gone
        # until it respawns, so a flood tells no one more.
        server.type('$c = clientNamed("Player 1"); $c.setControlObject($c.player);'
                    ' $c.player.setTransform(VectorAdd(DemoBox.getPosition(), "1 0 0.5") SPC "0 0 1 0");'
                    ' echo("flooder " @ "at the box");')
        server.wait_for(r"^flooder at the box$")
        flooder.type("for ($i = 0; $i < 20; $i++) commandToServer('PickUp');")
        other.wait_for(r"^Chat: Player 1 picked up .*$")

        # The commands that act only on the asker's own objects and answer only the asker: a flood of
        # each leaves the other player's view and control alone. The score board answers at most
        # every $Skirmish::boardMs.
        before = len(notices(other, r"^Chat: "))
        flooder.type("function clientCmdScoreBoardStart(%round, %limit) { echo(\"board \" @ \"started\"); }")
        # Commands are taken in order: the one after the floods looks at the other player once they
        # are all done, and its notice reaches the other player after any of theirs.
        server.type('function serverCmdFloodEnd(%client) { %c = clientNamed("Player 2");'
                    ' echo("others " @ (%c.getControlObject() == %c.player)); chatNoticeToAll("floods " @ "answered", 0); }'
                    ' echo("flood end " @ "defined");')
        server.wait_for(r"^flood end defined$")
        started = time.monotonic()
        flooder.type("for ($i = 0; $i < 20; $i++) { commandToServer('EnterVehicle'); commandToServer('ToggleObserver');"
                     " commandToServer('TogglePathCamera'); commandToServer('ReloadWeapon');"
                     " commandToServer('ScoreBoard'); commandToServer('PickUp'); } commandToServer('FloodEnd');")
        self.assertEqual(server.wait_for(r"^others (\d)$", timeout=120).group(1), "1")
        flooder.wait_for(r"^board started$")
        time.sleep(1)
        boards = len(notices(flooder, r"^board started$"))
        elapsed = time.monotonic() - started
        self.assertLessEqual(boards, 1 + int(elapsed * 4) + 1)
        other.wait_for(r"^Chat: floods answered$", timeout=120)
        self.assertEqual(len(notices(other, r"^Chat: ")), before + 1)
        self.assertNotRegex("\n".join(server.snapshot() + flooder.snapshot() + other.snapshot()),
                            r"[Uu]nknown command|[Uu]nable to find|[Ss]yntax error|parse error")

    def test_refused_floods_cost_the_log_a_line_an_interval_and_a_flooder_never_silences_its_address(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        # The allowances refill once in ten minutes here: what passes is the bursts alone, however slow
        # the machine.
        server.type('skirmishBotsFight(false); $Command::refillMs = 600000; $Chat::refillMs = 600000;'
                    ' function serverCmdFloodSent(%client) { echo("flood sent by " @ %client.name); }'
                    ' function clientNamed(%n) { for (%i = 0; %i < ClientGroup.getCount(); %i++)'
                    ' if (ClientGroup.getObject(%i).name $= %n) return ClientGroup.getObject(%i); return 0; }'
                    ' echo("flood " @ "ready");')
        server.wait_for(r"^flood ready$")
        address = f"IP:127.0.0.1:{port}"
        first = self.start("first", ["-connect", address], video="offscreen")
        first.wait_for(r"^Control object set\.$", timeout=120)
        second = self.start("second", ["-connect", address], video="offscreen")
        second.wait_for(r"^Control object set\.$", timeout=120)
        first.wait_for(r"^Chat: Player 2 joined the game\.$")

        # 300 storm turns, loop camera toggles and chat lines from one client; then, from the other
        # connection of the same address (another player on that machine), three chat lines.
        mark = len(server.snapshot())
        started = time.monotonic()
        first.type("for ($i = 0; $i < 300; $i++) { commandToServer('ToggleStorm'); commandToServer('TogglePathCamera');"
                   " commandToServer('ChatMessage', \"flood \" @ $i); } commandToServer('FloodSent');")
        server.wait_for(r"^flood sent by Player 1$", timeout=120)
        second.type("for ($i = 0; $i < 3; $i++) commandToServer('ChatMessage', \"second \" @ $i);"
                    " commandToServer('FloodSent');")
        server.wait_for(r"^flood sent by Player 2$", timeout=120)
        # Each refusal is counted in a report, the last once its interval is over. The storm and chat
        # are paid from one allowance, taken in the order asked: turn, line, turn, line, turn.
        wanted = ({"ToggleStorm": 297, "TogglePathCamera": 290, "ChatMessage": 298}, {})
        deadline = time.time() + WAIT
        while time.time() < deadline and (refusals(server, "Player 1")[0], refusals(server, "Player 2")[0]) != wanted:
            time.sleep(0.25)
        elapsed = time.monotonic() - started
        (first_counts, first_reports), (second_counts, second_reports) = \
            refusals(server, "Player 1"), refusals(server, "Player 2")
        self.assertEqual((first_counts, second_counts), wanted)
        # One report at the first refusal, then at most one each interval (five seconds).
        self.assertLessEqual(first_reports, 2 + int(elapsed / 5))
        self.assertLessEqual(second_reports, 2 + int(elapsed / 5))

        # What passed: the flooder's own burst of five (turn, line, turn, line, turn) and all three
        # lines of the other player at its address; the first client's own burst of ten toggles
        # passed unsaid.
        lines = [line for line in server.snapshot()[mark:] if line.strip("% ")]
        said = lambda pattern: len([line for line in lines if re.match(pattern, line)])  # noqa: E731
        self.assertEqual(said(r"^(A storm is coming|The storm passes)\.$"), 3)
        self.assertEqual(said(r"^Chat Player 1: flood [01]$"), 2)
        self.assertEqual(said(r"^Chat Player 2: second [012]$"), 3)
        # Those, the reports, the two commands' ends and the names of the commands the server learnt:
        # nothing a line for each refusal.
        self.assertLessEqual(len(lines), 8 + first_reports + second_reports + 2 + 8, lines)
        second.type('echo("second " @ "caught up");')
        second.wait_for(r"^second caught up$")
        self.assertEqual(len([line for line in second.snapshot() if line.startswith("Chat: Player 2: second")]), 3)
        # The flooder is told, as often as the log is, that its lines were not sent; the other not.
        first.type('echo("first " @ "caught up");')
        first.wait_for(r"^first caught up$")
        notice = "Chat: Your chat line was not sent: you are sending too fast."
        told = len([line for line in first.snapshot() if line == notice])
        self.assertGreaterEqual(told, 1)
        self.assertLessEqual(told, first_reports)
        self.assertNotIn(notice, second.snapshot())

        # A command that reaches no one else is paid from the connection's own allowance: the second
        # connection's is whole.
        second.type("commandToServer('TogglePathCamera');")
        self.assertEqual(server.poll('clientNamed("Player 2").getControlObject().getClassName()', "second control",
                                     "PathCamera"), "PathCamera")
        # Leaving and joining again does not refill what the address spent.
        self.assertEqual(first.quit(), 0)
        server.wait_for(r"^Player 1 left the game\.$")
        third = self.start("third", ["-connect", address], video="offscreen")
        third.wait_for(r"^Control object set\.$", timeout=120)
        third.type("commandToServer('ChatMessage', \"again\"); commandToServer('FloodSent');")
        server.wait_for(r"^flood sent by Player 3$", timeout=120)
        self.assertEqual(server.wait_for(r"^Too many commands from Player 3: refused (.*)\.$").group(1), "ChatMessage 1")
        self.assertFalse([line for line in server.snapshot() if line.startswith("Chat Player 3: ")])

    def test_a_hostile_servers_content_stays_within_the_budgets_and_the_client_stays_connected(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        # Round the players' start: 50 nodes of a 1 ms emitter of 4-second smoke (200,000 live
        # particles), 10 foliage replicators of 100,000 sprites and 5 replicators of 10,000 rocks that
        # the server places too (Interactions).
        # One statement a line: the console takes lines of a bounded length.
        for line in ('skirmishBotsFight(false);',
                     'datablock ParticleEmitterData(FloodEmitter) { particles = "SmokePuff"; ejectionPeriodMS = 1; };',
                     '$at = getWords($Mission::playerStart, 0, 2);',
                     'for ($i = 0; $i < 50; $i++) MissionGroup.add(new ParticleEmitterNode() {'
                     ' dataBlock = BuildingSmokeNode; emitter = FloodEmitter; velocity = 1;'
                     ' position = VectorAdd($at, ($i % 10) * 3 SPC mFloor($i / 10) * 3 + 10 SPC 2); });',
                     'for ($i = 0; $i < 10; $i++) MissionGroup.add(new fxFoliageReplicator() {'
                     ' position = $at; Seed = $i + 1; FoliageFile = "content/shapes/grass"; FoliageCount = 100000;'
                     ' FoliageRetries = 20; OuterRadiusX = 200; OuterRadiusY = 200; CullResolution = 32;'
                     ' ViewDistance = 70; AllowOnInteriors = false; AllowOnStatics = false; });',
                     'for ($i = 0; $i < 5; $i++) MissionGroup.add(new fxShapeReplicator() {'
                     ' position = $at; Seed = $i + 1; ShapeFile = "content/shapes/rock.dts"; ShapeCount = 10000;'
                     ' ShapeRetries = 20; OuterRadiusX = 300; OuterRadiusY = 300; AllowOnInteriors = false;'
                     ' AllowOnStatics = false; Interactions = true; });',
                     'echo("hostile " @ "placed");'):
            server.type(line)
        server.wait_for(r"^hostile placed$", timeout=120)
        # The server places what its own mission asks for: its copies count towards no total.
        self.assertEqual(server.ask('getContentUse("replicatedShapes", true)', "server shapes"), "0 5000")
        self.assertEqual(len([line for line in server.snapshot() if "The server's replicated shapes reached" in line]), 0)

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=120)
        limits = {"particles": 20000, "foliageSprites": 100000, "replicatedShapes": 5000}
        words = {"particles": "live particles", "foliageSprites": "foliage sprites",
                 "replicatedShapes": "replicated shapes"}
        for kind, word in words.items():
            client.wait_for(rf"^The client's {word} reached \$pref::Budget::{kind} \({limits[kind]}\): fewer are made\.$",
                            timeout=120)
        # Over some seconds of smoke the totals hold, each said once, and the connection lives.
        for round in range(3):
            for kind, limit in limits.items():
                used, shown = map(int, client.ask(f'getContentUse("{kind}")', f"use {kind} {round}").split())
                self.assertEqual(shown, limit)
                self.assertLessEqual(used, limit)
                if kind != "particles":
                    self.assertEqual(used, limit)
            server.type(f'chatNoticeToAll("still here " @ {round}, 0);')
            client.wait_for(rf"^Chat: still here {round}$")
            time.sleep(2)
        for word in words.values():
            self.assertEqual(len([line for line in client.snapshot() if f"The client's {word} reached" in line]), 1)
        self.assertNotRegex("\n".join(client.snapshot()), r"connection failed|Connection error|timed out")

    def test_a_hostile_servers_thousand_rains_stay_within_the_drop_budget_and_the_client_joins(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        # 1,000 rains at the per-object cap of 16,384 drops: 16 million drops if each made its own.
        for line in ('skirmishBotsFight(false);',
                     'for ($i = 0; $i < 1000; $i++) MissionGroup.add(new Precipitation() {'
                     ' dataBlock = ValleyRain; numDrops = 16384; boxWidth = 60; boxHeight = 40; });',
                     'echo("rains " @ "placed");'):
            server.type(line)
        server.wait_for(r"^rains placed$", timeout=120)
        # The server makes no drops of its own.
        self.assertEqual(server.ask('getContentUse("precipitationDrops", true)', "server drops"), "0 50000")

        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen")
        client.wait_for(r"^Control object set\.$", timeout=120)
        client.wait_for(r"^The client's precipitation drops reached \$pref::Budget::precipitationDrops \(50000\): "
                        r"fewer are made\.$", timeout=120)
        for round in range(2):
            self.assertEqual(client.ask('getContentUse("precipitationDrops")', f"drops {round}"), "50000 50000")
            server.type(f'chatNoticeToAll("still raining " @ {round}, 0);')
            client.wait_for(rf"^Chat: still raining {round}$")
        self.assertEqual(len([line for line in client.snapshot() if "precipitation drops reached" in line]), 1)
        self.assertNotRegex("\n".join(client.snapshot()), r"connection failed|Connection error|timed out")

    def test_content_a_client_lacks_is_downloaded_from_the_server(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        # The turret's gun: a datablock's shape, which the client must have before it plays.
        missing = "content/shapes/barrel.dts"
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen", without=[missing])
        client.wait_for(r"^Control object set\.$", timeout=120)
        server.wait_for(r"^Sending file 'content/shapes/barrel\.dts'\.$")
        client.wait_for(r"^Saving file content/shapes/barrel\.dts\.$")
        # Once the client is in the game the bar names the server again.
        self.assertEqual(client.ask("ServerBarText.text", "bar"), f"Connected to IP:127.0.0.1:{port}")
        with open(os.path.join(server.folder, missing), "rb") as sent, \
                open(os.path.join(client.folder, "downloads", missing), "rb") as saved:
            self.assertEqual(saved.read(), sent.read())
        self.assertNotRegex("\n".join(server.snapshot()), r"Refused to send file")

    def test_a_server_that_stops_sending_a_file_ends_the_join_naming_it_after_the_bar_showed_it_coming(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        self.hold_bots(server)
        relay = UdpRelay(port)
        self.addCleanup(relay.close)
        terrain = "content/terrains/demo.ter"
        request = r"^Sending request for file content/terrains/demo\.ter$"
        sentence = ("The connection failed: The server stopped sending the file content/terrains/demo.ter: "
                    "nothing arrived for 3 seconds.")
        # "Receiving <file>: <so far> of <size>", the size 458,814 bytes.
        coming = re.compile(r"^Receiving content/terrains/demo\.ter: (\d+) (bytes|KB) of 448 KB$")

        # The server announces the terrain and sends part of it: the bar names the file and counts what
        # came, growing as a slow server's does. Then the server sends nothing more, though it still
        # answers the client's pings: the join ends with a sentence naming the file.
        relay.hold_server_data = False
        # The stall limit is 30 s unless the preference says otherwise.
        part = self.terrain_visitor("part", relay.port, 3000)
        part.type(programSupport.DOWNLOAD_CLOCK)
        part.wait_for(request, timeout=120)
        counts = []
        deadline = time.time() + WAIT
        while (len(counts) < 2 or counts[-1] <= counts[0]) and time.time() < deadline:
            shown = coming.match(part.ask("ServerBarText.text", f"bar{len(counts)}"))
            if shown:
                counts.append(int(shown.group(1)) * (1024 if shown.group(2) == "KB" else 1))
            time.sleep(0.2)
        self.assertGreater(counts[-1], counts[0], counts)
        relay.hold_server_data = True
        part.wait_for("^" + re.escape(sentence) + "$", timeout=60)
        # Three seconds from the last piece that came, on the client's clock.
        self.assertGreaterEqual(int(part.wait_for(programSupport.DOWNLOAD_CLOCK_ENDED).group(3)), 3000)
        lines = "\n".join(part.snapshot())
        self.assertNotRegex(lines, r"Saving file content/terrains/demo\.ter|Control object set|timed out")
        self.assertFalse(os.path.exists(os.path.join(part.folder, "downloads", terrain)))
        self.assertEqual(part.ask("StartNotice.text", "notice"), sentence)
        part.quit()

        # A server that starts the upload and sends nothing of it.
        relay.hold_server_data = False
        nothing = self.terrain_visitor("nothing", relay.port, 3000)
        nothing.wait_for(request, timeout=120)
        relay.hold_server_data = True
        nothing.wait_for("^" + re.escape(sentence) + "$", timeout=60)
        self.assertFalse(os.path.exists(os.path.join(nothing.folder, "downloads", terrain)))

    def test_a_server_that_drips_a_file_ends_the_join_naming_it_and_the_rate_after_the_bar_showed_it(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port = self.start_server(["-mission", "valley"])
        self.hold_bots(server)
        relay = UdpRelay(port)
        self.addCleanup(relay.close)
        # The stall limit out of the way: a drop that happened to bring no chunk for 30 s would end the
        # join by that rule, which is not the one tested here.
        client = self.terrain_visitor("drip", relay.port, 600000)
        client.type(programSupport.DOWNLOAD_CLOCK)
        requested = "Sending request for file content/terrains/demo.ter"
        client.wait_for("^" + re.escape(requested) + "$", timeout=120)
        # From the request on, one of the server's data packets in four seconds reaches the client
        # (a few chunks of 63 bytes, resent as the rest are lost): each within the 30 s stall limit,
        # a few hundred bytes in 30 s in all, far below the 128 bytes a second a download must keep.
        relay.drip_seconds = 4
        # The bar names the file once its first chunk has come (it may come in the drip); under the
        # menu, the last seconds' rate below the floor, before the join ends.
        receiving = re.compile(r"^Receiving content/terrains/demo\.ter: \d+ (bytes|KB) of 448 KB$")
        bar = client.ask("ServerBarText.text", "bar")
        deadline = time.time() + WAIT
        while not receiving.match(bar) and time.time() < deadline:
            time.sleep(0.2)
            bar = client.ask("ServerBarText.text", "bar")
        self.assertRegex(bar, receiving)
        slow = re.compile(r"^(?:(\d+) bytes a second: about [\w ]+ left for this file\.|Nothing arrived in the last seconds\.) "
                          r"Too slow: below 128 bytes a second over 30 seconds the join ends \(set "
                          r"\$pref::Net::DownloadMinRate lower to wait longer\)\.$")
        shown = None
        deadline = time.time() + WAIT
        while not shown and time.time() < deadline:
            shown = slow.match(client.ask("StartNotice.text", "notice"))
            time.sleep(0.2)
        self.assertIsNotNone(shown, client.snapshot()[-20:])
        self.assertLess(int(shown.group(1) or 0), 128)
        ended = client.wait_for(r"^The connection failed: The server sends the file content/terrains/demo\.ter too "
                                r"slowly: (\d+\.\d) bytes a second over the last 30 seconds "
                                r"\(at least 128 needed: set \$pref::Net::DownloadMinRate lower to wait longer\)\.$",
                                timeout=WAIT)
        # Judged over a whole window, not a moment: 30 s on the client's clock from before it asked.
        lines = [line.strip() for line in client.snapshot()]
        self.assertLess(lines.index("download clock set"), lines.index(requested))
        self.assertGreaterEqual(int(client.wait_for(programSupport.DOWNLOAD_CLOCK_ENDED).group(1)), 30000)
        self.assertLess(float(ended.group(1)), 128)
        lines = "\n".join(client.snapshot())
        self.assertNotRegex(lines, r"Saving file content/terrains/demo\.ter|Control object set|timed out|stopped sending")
        self.assertFalse(os.path.exists(os.path.join(client.folder, "downloads", "content/terrains/demo.ter")))

    def test_a_client_without_the_shapes_terrains_and_interiors_is_sent_them_with_their_textures(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        # Each client joins a server of its own, both at once: the bare one spends most of its join
        # waiting for files, and neither sees the other's player in its view.
        clients = {}
        for name, without in (("whole", ()), ("bare", ("content/shapes", "content/terrains", "content/interiors"))):
            server, port = self.start_server(["-mission", "valley"], name=name + "Server")
            self.hold_world(server)
            clients[name] = self.start(name, ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen",
                                       without=without), without
        views = {}
        for name, (client, without) in clients.items():
            client.wait_for(r"^Control object set\.$", timeout=300)
            # The observer camera at the mission's camera start: the building, the vehicles beside
            # it, the bushes and the hills behind.
            client.type("commandToServer('ToggleObserver');")
            self.assertEqual(client.poll("ServerConnection.getControlObject().getClassName()", "control", "Camera"),
                             "Camera")
            # Frames enough for the foliage and the lighting to settle, then shots a second apart:
            # what moves between them moves with the clock, which differs between the two servers.
            client.type("".join('schedule(%d, 0, screenShot, "screenshots/view%d.png", "PNG"); ' % (3000 + 1000 * i, i)
                                for i in range(SHOTS)) + 'schedule(%d, 0, echo, "view " @ "taken");' % (3500 + 1000 * SHOTS))
            client.wait_for(r"^view taken$", timeout=120)
            views[name] = [demoFlight.read_png(os.path.join(client.folder, "screenshots", "view%d.png" % i))
                           for i in range(SHOTS)]
            if without:
                lines = client.snapshot()
                self.assertEqual([line for line in lines if "Not requesting file" in line], [])
                # Each texture it said it could not locate was then asked for and sent.
                missed = {line.split(": ", 1)[1] for line in lines if line.startswith("Could not locate texture: ")}
                self.assertTrue(missed)
                for name in missed:
                    self.assertTrue(glob.glob(os.path.join(client.folder, "downloads", glob.escape(name) + ".*")), name)
                # The shapes' own textures arrived, not only the shapes; so did those of the foliage,
                # the rain, the terrain's detail, the shot, the sign, the splash and the lightning,
                # which a missing file does not stop from loading.
                for sent in ("content/shapes/bush.png", "content/shapes/flyer.png", "content/shapes/blaster.png",
                             "content/shapes/smokePuff.png", "content/interiors/brick.png",
                             "content/shapes/grass.png", "content/shapes/rainDrops.png",
                             "content/shapes/rainSplash.png", "content/terrains/detail.png", "content/shapes/shot.png",
                             "content/shapes/sign.png", "content/shapes/splashRing.png",
                             "content/shapes/lightningBolt.png", "content/shapes/lightningFlash.png",
                             "content/shapes/lightningGlow.png"):
                    self.assertTrue(os.path.isfile(os.path.join(client.folder, "downloads", sent)), sent)
            client.quit()
        # The same view where it keeps still (the rain, the lake, the smoke and the round's clock move
        # with the clock, and the two servers started apart): a texture not sent or not drawn shows
        # on the building, the terrain, the vehicles or the bushes. Most of the view is compared, with
        # a mean channel difference below 2 and under 1 % of the pixels off by more than 32 (the
        # building alone is about 2 %).
        mean, far, still = demoFlight.still_difference(views["whole"], views["bare"])
        self.assertGreater(still, 0.6, (mean, far, still))
        self.assertLess(mean, 2, (mean, far, still))
        self.assertLess(far, 0.01, (mean, far, still))

    def test_a_client_joining_a_mission_it_lacks_lights_it(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        # The README's way: a player saves the valley with the editor as a mission of its own (its
        # terrain beside it) and hosts it. The joining client has neither file: it is sent the terrain
        # (about 450 KB) and lights the world.
        server, port, visitor = self.serve_copse()
        # A cache folder of its own: nothing lit before, and no other game's files touched.
        client = visitor("client")
        self.assertFalse(os.path.exists(os.path.join(client.folder, "missions", "copse.mis")))
        # The host saves the terrain again while it is being sent (the transfer takes seconds): the
        # join goes on.
        server.wait_for(r"^Sending file 'missions/copse\.ter'\.$")
        server.type('echo("saved again " @ Terrain.save("missions/copse.ter"));')
        server.wait_for(r"^saved again 1$")
        client.wait_for(r"^Mission lighting done\.$", timeout=300)
        with open(os.path.join(server.folder, "missions", "copse.ter"), "rb") as sent, \
                open(os.path.join(client.folder, "downloads", "missions", "copse.ter"), "rb") as saved:
            self.assertEqual(saved.read(), sent.read())
        lines = client.snapshot()
        self.assertEqual([line for line in lines if "Failed to light mission" in line], [])
        self.assertTrue([line for line in lines if line.startswith("Scene lighting complete")], lines[-40:])

        # The lighting the client made, read back from its cache beside the mission's name: the
        # terrain's light map (a 512 x 512 PNG of 5-bit channels after the file's version 17) is lit
        # by the sun, slopes in light and in shade, not one flat colour.
        folder = os.path.join(client.folder, "missions")
        names = [name for name in os.listdir(folder) if name.endswith(".ml")]
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^copse_[0-9a-f]+\.ml$")
        with open(os.path.join(folder, names[0]), "rb") as f:
            data = f.read()
        self.assertEqual(struct.unpack_from("<I", data)[0], 17)
        at = data.find(b"\x89PNG\r\n\x1a\n")
        self.assertGreater(at, 0)
        picture = os.path.join(self.dir.name, "terrainLight.png")
        with open(picture, "wb") as f:
            f.write(data[at:])
        width, height, rows = demoFlight.read_png(picture)
        self.assertEqual((width, height), (512, 512))
        # The first channel of every eighth texel of every eighth row.
        red = [row[x * 3] for row in rows[::8] for x in range(0, width, 8)]
        self.assertLessEqual(max(red), 31)
        self.assertGreaterEqual(max(red) - min(red), 10, (min(red), max(red)))
        self.assertGreater(len(set(red)), 8)

        # The host changes the mission's terrain and serves it again: the client's kept copy is not
        # what this server runs, so it is fetched again, and the client joins.
        client.type("disconnectFromServer();")
        client.wait_for(r"^Disconnected from the server\.$")
        self.assertEqual(server.quit(), 0)
        terrain = os.path.join(server.folder, "missions", "copse.ter")
        with open(terrain, "r+b") as f:
            f.seek(1 + 2 * (128 * 256 + 128))  # one height sample of the middle, raised
            f.write(struct.pack("<H", 40000))
        server, port = self.start_server(["-mission", "copse"])
        after = client.mark()
        client.type(f'connectToServer("IP:127.0.0.1:{port}");')
        client.wait_for(r"^Sending request for file missions/copse\.ter$", after=after)
        client.wait_for(r"^Control object set\.$", after=after, timeout=300)
        self.assertNotRegex("\n".join(client.snapshot()[after:]), r"doesn't match")
        with open(terrain, "rb") as sent, \
                open(os.path.join(client.folder, "downloads", "missions", "copse.ter"), "rb") as saved:
            self.assertEqual(saved.read(), sent.read())

    def serve_copse(self):
        """The host's folder first runs the valley and saves it as copse (with its terrain), then
        serves it; the server, its port, and a function that starts a visitor of the name given with a
        cache folder of its own."""
        cache = os.path.join(self.dir.name, "cache")
        saver = self.start("server", ["-fly", "-mission", "valley"], video="offscreen",
                           env={"XDG_CACHE_HOME": os.path.join(cache, "saver")})
        # Its window drew a frame on every pass of its loop, a millisecond apart, through the load and
        # the lighting, and nothing looks at it: its frames are not drawn, a pass at most every 30 ms.
        saver.type("$pref::timeManagerProcessInterval = 30; $frameSkip = 1000000;")
        saver.wait_for(r"^Control object set\.$", timeout=120)
        saver.type('editorSaveMissionAs("copse");')
        saver.wait_for(r"^Mission saved to missions/copse\.mis$")
        self.assertEqual(saver.quit(), 0)
        server, port = self.start_server(["-mission", "copse"])
        self.hold_bots(server)

        def visitor(name):
            return self.start(name, ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen",
                              env={"XDG_CACHE_HOME": os.path.join(cache, name)})

        return server, port, visitor

    @staticmethod
    def kept_terrain(peer):
        return os.path.join(peer.folder, "downloads", "missions", "copse.ter")

    def test_visitors_get_the_announced_terrain_and_none_is_sent_one_changed_on_disk(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, port, visitor = self.serve_copse()
        terrain = os.path.join(server.folder, "missions", "copse.ter")
        requests = r"^Sending request for file missions/copse\.ter$"
        kept = self.kept_terrain

        # The host saves the running mission's terrain with a change: a new visitor is sent the saved
        # bytes, told their CRC, and joins after one download.
        with open(terrain, "rb") as f:
            loaded = f.read()
        server.type('Terrain.setTextureScript("saved again"); echo("saved " @ Terrain.save("missions/copse.ter"));')
        server.wait_for(r"^saved 1$")
        with open(terrain, "rb") as f:
            saved = f.read()
        self.assertNotEqual(saved, loaded)
        first = visitor("first")
        first.wait_for(r"^Control object set\.$", timeout=300)
        lines = "\n".join(first.snapshot())
        self.assertNotRegex(lines, r"doesn't match")
        self.assertEqual(len(re.findall(requests, lines, re.M)), 1, lines[-3000:])
        with open(kept(first), "rb") as f:
            self.assertEqual(f.read(), saved)
        self.assertEqual(first.quit(), 0)

        # Another file copied over the terrain while the server runs (here bytes that are no terrain):
        # not what the mission announced, so no visitor downloads it to be refused after. Each is let
        # go at once with the reason naming the file.
        with open(terrain, "wb") as f:
            f.write(os.urandom(4096))
        reason = ("The server ended the connection: The server's file missions/copse.ter changed since its mission "
                  "was loaded; the host must load the mission again.")
        second = visitor("second")
        second.wait_for("^" + re.escape(reason) + "$", timeout=300)
        lines = "\n".join(second.snapshot())
        self.assertEqual(len(re.findall(requests, lines, re.M)), 1, lines[-3000:])
        self.assertNotRegex(lines, r"Saving file|doesn't match|missing a file")
        self.assertFalse(os.path.exists(kept(second)))
        after = second.mark()
        second.type(f'connectToServer("IP:127.0.0.1:{port}");')
        second.wait_for("^" + re.escape(reason) + "$", after=after)
        # The host's terrain is right again: the same visitor asks for it and joins.
        with open(terrain, "wb") as f:
            f.write(saved)
        after = second.mark()
        second.type(f'connectToServer("IP:127.0.0.1:{port}");')
        second.wait_for(requests, after=after)
        second.wait_for(r"^Control object set\.$", after=after, timeout=300)
        with open(kept(second), "rb") as f:
            self.assertEqual(f.read(), saved)

    def test_a_terrain_rewritten_in_place_while_it_is_sent_is_sent_again_whole(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        server, _, visitor = self.serve_copse()
        terrain = os.path.join(server.folder, "missions", "copse.ter")
        with open(terrain, "rb") as f:
            saved = f.read()
        # Cut to nothing, then written again, as cp does: the transfer starts again once the file is
        # whole, and the visitor joins.
        mark = server.mark()
        client = visitor("visitor")
        server.wait_for(r"^Sending file 'missions/copse\.ter'\.$", after=mark)
        with open(terrain, "r+b") as f:
            f.truncate(0)
        # The server says nothing when it meets the cut file: it is given a fixed while to meet it.
        time.sleep(3)
        with open(terrain, "r+b") as f:
            f.write(saved)
        client.wait_for(r"^Control object set\.$", timeout=300)
        self.assertNotRegex("\n".join(client.snapshot()), r"doesn't match|missing a file")
        with open(self.kept_terrain(client), "rb") as f:
            self.assertEqual(f.read(), saved)

    def test_a_junk_texture_from_a_hostile_server_is_fetched_again_then_removed_and_an_honest_server_sends_it(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        junk = b"\x89PNG\r\n\x1a\n" + b"no picture " * 40
        grass = "content/terrains/grass.png"
        hostile, hostile_port = self.start_server(["-mission", "valley"])
        with open(os.path.join(hostile.folder, grass), "wb") as f:
            f.write(junk)
        honest = self.start("honest", ["-dedicated", "-port", "0", "-mission", "valley"])
        honest_port = int(honest.wait_for(r"UDP initialized on port (\d+)").group(1))
        honest.wait_for(r"^Dedicated server ready\.")

        # The hostile server sends bytes that are no picture for a terrain texture the client lacks:
        # asked for once more, then removed, and the join fails with a sentence naming the file.
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{hostile_port}"], video="offscreen",
                            without=[grass])
        client.wait_for(r"^The connection failed: You are missing a file needed to play this mission: "
                        r"content/terrains/grass\.$", timeout=300)
        lines = client.snapshot()
        self.assertEqual(lines.count("Saving file content/terrains/grass.png."), 2, lines[-40:])
        self.assertNotIn("The downloaded file content/terrains/grass.png does not load.", lines)
        kept = os.path.join(client.folder, "downloads", grass)
        self.assertFalse(os.path.exists(kept))

        # The next server, an honest one, is asked for it and the client joins.
        after = client.mark()
        client.type(f'connectToServer("IP:127.0.0.1:{honest_port}");')
        client.wait_for(r"^Control object set\.$", after=after, timeout=300)
        lines = client.snapshot()[after:]
        self.assertEqual(lines.count("Saving file content/terrains/grass.png."), 1, lines[-40:])
        self.assertNotRegex("\n".join(lines), r"does not load|connection failed|Invalid packet")
        with open(os.path.join(honest.folder, grass), "rb") as sent, open(kept, "rb") as saved:
            self.assertEqual(saved.read(), sent.read())

        # A junk shape texture an earlier game kept among its downloads: fetched again from the honest
        # server, and the client joins with it.
        crate = "content/shapes/crate.png"
        os.makedirs(os.path.join(self.dir.name, "earlier", "downloads", "content", "shapes"))
        with open(os.path.join(self.dir.name, "earlier", "downloads", crate), "wb") as f:
            f.write(junk)
        earlier = self.start("earlier", ["-connect", f"IP:127.0.0.1:{honest_port}"], video="offscreen",
                             without=[crate])
        earlier.wait_for(r"^Control object set\.$", timeout=300)
        lines = earlier.snapshot()
        self.assertNotIn("The downloaded file content/shapes/crate.png does not load.", lines)
        self.assertEqual(lines.count("Saving file content/shapes/crate.png."), 1, lines[-40:])
        with open(os.path.join(honest.folder, crate), "rb") as sent, \
                open(os.path.join(earlier.folder, "downloads", crate), "rb") as saved:
            self.assertEqual(saved.read(), sent.read())

    def test_a_client_lacking_only_the_lights_falloff_texture_says_so_asks_for_it_and_joins_with_it(self):
        if not CONTENT_DIR:
            self.skipTest("no built content folder given")
        falloff = "common/lighting/lightFalloffMono.png"
        server, port = self.start_server(["-mission", "valley"])
        client = self.start("client", ["-connect", f"IP:127.0.0.1:{port}"], video="offscreen", without=[falloff])
        client.wait_for(r"^Control object set\.$", timeout=300)
        lines = client.snapshot()
        missed = [i for i, line in enumerate(lines) if line == "Could not locate texture: common/lighting/lightFalloffMono"]
        self.assertTrue(missed, lines[-40:])
        self.assertIn("Sending request for file common/lighting/lightFalloffMono.png", lines)
        saved = lines.index("Saving file common/lighting/lightFalloffMono.png.")
        # Once it has come, the objects that went without it load again and find it.
        self.assertLess(max(missed), saved)
        server.wait_for(r"^Sending file 'common/lighting/lightFalloffMono\.png'\.$")
        with open(os.path.join(server.folder, falloff), "rb") as sent, \
                open(os.path.join(client.folder, "downloads", falloff), "rb") as kept:
            self.assertEqual(kept.read(), sent.read())

    def test_two_copies_saving_preferences_at_once_leave_one_copys_whole_file(self):
        # Two copies of the game in one folder, as a player runs them, each with preferences of its own
        # (some 300 KB of them, so that a save takes a while); both save them again and again and then
        # quit at once, saving once more. Whoever reads prefs.cs meanwhile, and the next start, finds
        # one copy's whole file: never a part, never one copy's text with the other's tail.
        folder = os.path.join(self.dir.name, "shared")
        count = 4000
        copies = []
        for owner in ("A", "B"):
            peer = Peer(folder, ["-dedicated", "-port", "0"])
            self.peers.append(peer)
            peer.wait_for(r"^Dedicated server ready\.")
            peer.type(f'for ($i = 0; $i < {count}; $i++) $pref::Shared::v[$i] = "{owner}" @ $i @ "{"x" * 60}"; '
                      f'$pref::Shared::owner = "{owner}"; $Demo::prefsChanged = true; echo("filled " @ "{owner}");')
            peer.wait_for(rf"^filled {owner}$")
            copies.append(peer)

        def owner_of_whole(text):
            """The copy whose file `text` is; fails the test for anything but one copy's whole file."""
            self.assertTrue(text.endswith("\r\n"), text[-200:])
            lines = text[:-2].split("\r\n")
            owners = set(re.findall(r'^\$pref::Shared::owner = "([AB])";\r$', text, re.M))
            self.assertEqual(len(owners), 1, owners)
            owner = owners.pop()
            values = [line for line in lines if line.startswith("$pref::Shared::v")]
            self.assertEqual(len(values), count)
            for line in values:
                self.assertRegex(line, r'^\$pref::Shared::v(\d+) = "%s\1x{60}";$' % owner)
            return owner

        prefs = os.path.join(folder, "prefs.cs")
        for peer in copies:
            peer.type("for ($n = 0; $n < 20; $n++) savePrefs(); quit();")
        reads = 0
        while any(peer.proc.poll() is None for peer in copies):
            try:
                with open(prefs, "rb") as f:
                    text = f.read().decode()
            except FileNotFoundError:
                continue
            owner_of_whole(text)
            reads += 1
        for peer in copies:
            self.assertEqual(peer.quit(), 0)
        self.assertGreater(reads, 0)
        with open(prefs, "rb") as f:
            owner = owner_of_whole(f.read().decode())
        # No scratch file of either copy is left beside it.
        self.assertEqual([name for name in os.listdir(folder) if name.endswith(".tmp")], [])
        # And the next start reads it all.
        again = Peer(folder, ["-dedicated", "-port", "0"])
        self.peers.append(again)
        again.wait_for(r"^Dedicated server ready\.")
        self.assertEqual(again.ask("$pref::Shared::owner SPC $pref::Shared::v[3999]", "prefs"),
                         f"{owner} {owner}3999{'x' * 60}")
        self.assertNotRegex(again.output(), r"damaged")

    def test_a_damaged_preferences_file_is_said_its_whole_lines_used_and_it_is_kept_until_a_change(self):
        # Made by hand as two copies writing at once left it: the first copy's text, cut inside a line,
        # then the other copy's tail. It no longer runs as a script.
        hand = os.path.join(self.dir.name, "hand")
        os.makedirs(hand)
        torn = ('$pref::Net::PacketSize = "300";\r\n'
                '$pref::Shared::kept = "one \\"quoted\\" word";\r\n'
                '$pref::Shared::cut = "the first copy\'s li$pref::Shared::tail = "x";\r\n'
                '$pref::Shared::number = 7;\r\n'
                'quit(); $pref::Shared::ran = "1";\r\n'
                '$pref::Shared::name;echo("ran") = "1";\r\n')
        damaged = os.path.join(hand, "prefs.cs")
        with open(damaged, "w", newline="") as f:
            f.write(torn)
        peer = self.start("damaged", ["-dedicated", "-port", "0"], copies={"prefs.cs": damaged})
        peer.wait_for(r"^Dedicated server ready\.")
        peer.wait_for(r"The preferences in prefs\.cs are damaged: 3 of their lines were used, 3 left out")
        self.assertEqual(peer.ask("$pref::Net::PacketSize", "size"), "300")
        self.assertEqual(peer.ask("$pref::Shared::kept", "kept"), 'one "quoted" word')
        self.assertEqual(peer.ask("$pref::Shared::number", "number"), "7")
        self.assertEqual(peer.ask('$pref::Shared::tail @ "|" @ $pref::Shared::ran @ "|" @ $pref::Shared::cut', "left"),
                         "||")
        self.assertNotRegex(peer.output(), r"^ran$")
        # Nothing changed: the file stays as it was, for the player to look at.
        self.assertEqual(peer.quit(), 0)
        saved = os.path.join(peer.folder, "prefs.cs")
        with open(saved, newline="") as f:
            self.assertEqual(f.read(), torn)
        # A preference changed: the file is written whole from what the game holds.
        peer = self.start("damaged", ["-dedicated", "-port", "0"])
        peer.wait_for(r"^Dedicated server ready\.")
        peer.type("$pref::Shared::number = 8; $Demo::prefsChanged = true;")
        self.assertEqual(peer.quit(), 0)
        with open(saved) as f:
            text = f.read()
        self.assertIn('$pref::Shared::kept = "one \\"quoted\\" word";', text)
        self.assertRegex(text, r'\$pref::Shared::number = "?8"?;')
        self.assertNotIn("cut", text)
        peer = self.start("damaged", ["-dedicated", "-port", "0"])
        peer.wait_for(r"^Dedicated server ready\.")
        self.assertEqual(peer.ask("$pref::Shared::number", "number"), "8")
        self.assertNotRegex(peer.output(), r"damaged")

    def test_preferences_with_zeros_or_too_large_to_load_are_said_damaged_their_whole_lines_used_and_kept(self):
        # Zeros are what a crash near a save leaves (the file's new size, its data never written);
        # a file past the 64 MiB the game loads whole is damaged too. Lines after the zeros still count,
        # also the one right after a zeroed block that ends at a line start.
        head = b'$pref::Net::PacketSize = "300";\r\n$pref::Shared::kept = "k";\r\n'
        after = b'\r\n$pref::Shared::after = "a";\r\n'
        cases = {
            "allZeros": (b"\0" * 4096, "0", "", ""),
            "zerosInside": (head + b"\0" * 5000 + after, "3", "k", "a"),
            "zerosToALineStart": (head + b"\0" * 5000 + after[2:], "3", "k", "a"),
            "tooLarge": (head + b"\0" * (65 << 20) + after, "3", "k", "a"),
            "tooLargeToALineStart": (head + b"\0" * (65 << 20) + after[2:], "3", "k", "a"),
        }
        for name, (data, used, kept, later) in cases.items():
            with self.subTest(name):
                hand = os.path.join(self.dir.name, "hand-" + name)
                os.makedirs(hand)
                damaged = os.path.join(hand, "prefs.cs")
                with open(damaged, "wb") as f:
                    f.write(data)
                peer = self.start(name, ["-dedicated", "-port", "0"], copies={"prefs.cs": damaged})
                peer.wait_for(r"^Dedicated server ready\.")
                peer.wait_for(rf"The preferences in prefs\.cs are damaged: {used} of their lines were used")
                self.assertEqual(peer.ask('$pref::Shared::kept @ "|" @ $pref::Shared::after', "values"),
                                 f"{kept}|{later}")
                if used != "0":
                    self.assertEqual(peer.ask("$pref::Net::PacketSize", "size"), "300")
                # Nothing changed: the file stays as it was.
                self.assertEqual(peer.quit(), 0)
                self.peers.remove(peer)
                with open(os.path.join(peer.folder, "prefs.cs"), "rb") as f:
                    self.assertTrue(f.read() == data)
                shutil.rmtree(peer.folder)
                shutil.rmtree(hand)

    def test_copies_starting_together_each_read_their_own_default_bindings(self):
        # Every start reads its maps' default bindings back from a save of them. A fixed scratch name
        # was one file for every copy of the game starting at that moment; here it cannot be written
        # at all (a folder stands there), and each copy still reads its own.
        folder = os.path.join(self.dir.name, "shared")
        os.makedirs(os.path.join(folder, "cache", "bindings.tmp"))
        copies = [Peer(folder, []) for _ in range(2)]
        self.peers.extend(copies)
        for i, peer in enumerate(copies):
            counts = peer.poll('(getRecordCount($Demo::defaultBindings[GlobalActionMap]) > 0 && '
                               'getRecordCount($Demo::defaultBindings[moveMap]) > 0)', f"defaults{i}", "1")
            self.assertEqual(counts, "1")
        # Saved bindings replace the file whole, from a scratch file of the copy's own that goes.
        copies[0].type('saveKeyBindings(); echo("bindings " @ "saved");')
        copies[0].wait_for(r"^bindings saved$")
        with open(os.path.join(folder, "prefs", "bindings.cs")) as f:
            text = f.read()
        self.assertIn("new ActionMap(GlobalActionMap);", text)
        self.assertIn("new ActionMap(moveMap);", text)
        for peer in copies:
            self.assertEqual(peer.quit(), 0)
        self.assertEqual([name for name in os.listdir(os.path.join(folder, "cache")) if name.startswith("bindings")],
                         ["bindings.tmp"])
        self.assertEqual([name for name in os.listdir(os.path.join(folder, "prefs")) if name.endswith(".tmp")], [])

    def test_chat_is_filtered_and_a_ban_refuses_the_address_across_a_restart(self):
        server, port = self.start_server()
        address = f"IP:127.0.0.1:{port}"
        first = self.start("first", ["-connect", address])
        first.wait_for(r"^Chat: Player 1 joined the game\.$")
        first.type("commandToServer('ChatMessage', \"you b.i.t.c.h, hello\");")
        line = server.wait_for(r"^Chat Player 1: you (.*), hello$").group(1)
        self.assertRegex(line, r"^[a-z]\.[a-z]\.[a-z]\.[a-z]\.[a-z]$")
        self.assertNotEqual(line, "b.i.t.c.h")
        first.wait_for(r"^Chat: Player 1: you " + re.escape(line) + ", hello$")

        # Banned from the server's console: dropped now, refused when it tries again.
        server.type("ban(ClientGroup.getObject(0), -1);")
        server.wait_for(r"^Banned Player 1 \(IP:127\.0\.0\.1:\d+\)\.$")
        again = self.start("again", ["-connect", address])
        server.wait_for(r"^Refused IP:127\.0\.0\.1:\d+: banned\.$")
        again.wait_for(r"You are banned from this server\.")

        # The list is saved when the server stops and read when it starts.
        self.assertEqual(server.quit(), 0)
        with open(os.path.join(server.folder, "prefs", "banlist.cs"), newline="") as saved:
            self.assertEqual(saved.read(), 'BanList::addAbsolute(1, "IP:127.0.0.1:*", 0);\r\n')
        restarted = self.start("server", ["-dedicated", "-port", "0"])
        port = int(restarted.wait_for(r"UDP initialized on port (\d+)").group(1))
        restarted.wait_for(r"^Dedicated server ready\.")
        third = self.start("third", ["-connect", f"IP:127.0.0.1:{port}"])
        restarted.wait_for(r"^Refused IP:127\.0\.0\.1:\d+: banned\.$")
        third.wait_for(r"You are banned from this server\.")

        # Lifted by its id, the ban lets the address in again. An id no ban has lifts nothing and says so
        # by saying nothing, as a second lift of the same id does.
        restarted.type('unban(99); echo("no ban " @ "lifted");')
        restarted.wait_for(r"^no ban lifted$")
        restarted.type("unban(1);")
        restarted.wait_for(r"^Lifted ban 1\.$")
        restarted.type('unban(1); echo("lifted " @ "once");')
        restarted.wait_for(r"^lifted once$")
        self.assertEqual([line for line in restarted.snapshot() if line.startswith("Lifted ban")], ["Lifted ban 1."])
        fourth = self.start("fourth", ["-connect", f"IP:127.0.0.1:{port}"])
        fourth.wait_for(r"^Chat: Player 1 joined the game\.$")


# Seconds the longest tests take on two busy processors (the others take a few): --shard deals them
# out first, each to the shard with the least so far, so that the shards end about together.
COSTS = {
    "test_a_client_without_the_shapes_terrains_and_interiors_is_sent_them_with_their_textures": 105,
    "test_a_client_joining_a_mission_it_lacks_lights_it": 82,
    "test_visitors_get_the_announced_terrain_and_none_is_sent_one_changed_on_disk": 80,
    "test_a_terrain_rewritten_in_place_while_it_is_sent_is_sent_again_whole": 44,
    "test_clients_joining_and_leaving_while_objects_come_change_and_go_each_hold_every_object": 34,
    "test_a_server_that_drips_a_file_ends_the_join_naming_it_and_the_rate_after_the_bar_showed_it": 33,
    "test_a_hostile_servers_content_stays_within_the_budgets_and_the_client_stays_connected": 18,
    "test_client_joins_receives_the_ghost_and_messages_and_its_demo_plays_back": 18,
    "test_every_server_command_answers_its_asker_and_a_flood_reaches_the_others_no_faster_than_chat": 16,
    "test_refused_floods_cost_the_log_a_line_an_interval_and_a_flooder_never_silences_its_address": 16,
    "test_a_server_that_stops_sending_a_file_ends_the_join_naming_it_after_the_bar_showed_it_coming": 12,
    "test_a_hostile_servers_thousand_rains_stay_within_the_drop_budget_and_the_client_joins": 11,
    "test_a_junk_texture_from_a_hostile_server_is_fetched_again_then_removed_and_an_honest_server_sends_it": 13,
    "test_mission_loads_cleanly_and_its_world_reaches_the_client": 10,
    "test_idle_dedicated_server_sleeps": 6,
    "test_chat_lines_reach_every_client_bounded_with_join_and_leave_notices": 5,
    "test_datablocks_and_moves_over_a_lossy_delayed_wire": 5,
    "test_ordered_messages_and_the_last_state_cross_a_lossy_delayed_wire": 4,
}


def main():
    global KAVREL, GAME_DIR, CONTENT_DIR
    KAVREL = os.path.abspath(sys.argv[1])
    GAME_DIR = os.path.abspath(sys.argv[2])
    rest = sys.argv[3:]
    if rest and os.path.isdir(rest[0]):
        CONTENT_DIR = os.path.abspath(rest.pop(0))
    rest = programSupport.shard_arguments(TwoProcesses, rest, COSTS)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
