#!/usr/bin/env python3
"""The skirmish's figures, run by hand:

- frames per second at 800 x 600 in the valley (flown around in one process, offscreen) with the
  mission's four bots walking, the rain at full strength and the foliage on; Mesa's llvmpipe draws
  on LP_NUM_THREADS threads (printed, with the machine's cores);
- the dedicated server's tick cost with CLIENTS clients (kavrel processes without a window, each
  joined over loopback) and BOTS bots: its CPU time over a minute as a share of one core, and that
  share of a 32 ms tick;
- a client's memory over ten minutes of play (a client with its offscreen window joined to a
  dedicated server with the bots, its player running and turning): its resident size every 30 s.
  --minutes runs it shorter (a smoke run: --minutes 1). --editors plays on the client's own server
  instead and adds, every 30 s, every editor opened and closed, "Save mission as" under a new name,
  a ride in the flyer, the box picked up, shots, and the player's death and respawn.

Usage: skirmishBench.py <build folder> (kavrel and its content/, e.g. build/release)
                        [--only frames|server|memory] [--clients N] [--bots N] [--minutes M]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

# The program tests' helper, which demoBench brings in, has Mesa draw on the program's own thread
# (cheaper with many tests at once); a player's game draws on llvmpipe's threads.
_drawThreads = os.environ.get("LP_NUM_THREADS")
import demoBench  # noqa: E402

if _drawThreads is None:
    os.environ.pop("LP_NUM_THREADS", None)

FRAMES = 300
TICK_MS = 32
SERVER_WINDOW_S = 60.0
SAMPLE_S = 30


def frames(kavrel, content):
    """Frames per second in the valley with its bots, full rain and foliage; the bots seen."""
    setup = ["Rain.modifyStorm(1, 0);",
             '$b = 0; for ($k = 0; $k < 2; $k++) { $group = getWord("MissionGroup SkirmishGroup", $k);'
             ' if (isObject($group)) for ($i = 0; $i < $group.getCount(); $i++)'
             ' $b += $group.getObject($i).getClassName() $= "AIPlayer"; } echo("bots " @ $b);',
             'echo("foliage " @ isObject(ValleyGrass) SPC isObject(ValleyBushes));']
    _, fps, out = demoBench.frames(kavrel, content, setup, stamps=True)
    bots = re.search(r"^bots (\d+)$", out, re.M)
    foliage = re.search(r"^foliage (\d) (\d)$", out, re.M)
    return (fps, demoBench.slowest_second(out), int(bots.group(1)) if bots else -1,
            bool(foliage and foliage.groups() == ("1", "1")))


class Console:
    """A kavrel process typed to through its console (-console)."""

    def __init__(self, kavrel, cwd, args, video="dummy"):
        env = dict(os.environ, SDL_VIDEODRIVER=video, CI="true", KAVREL_ALLOW_INSTANCES="1", ALSOFT_DRIVERS="null")
        env.pop("DISPLAY", None)
        self.proc = subprocess.Popen([kavrel] + args + ["-console"], cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        threading.Thread(target=lambda: self.lines.extend(self.proc.stdout), daemon=True).start()

    def wait_for(self, pattern, timeout=180):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in list(self.lines):
                found = re.search(pattern, line)
                if found and not line.startswith("% "):
                    return found
            time.sleep(0.05)
        sys.exit("no line matching %r:\n%s" % (pattern, "".join(self.lines[-50:])))

    def type(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def stop(self):
        self.proc.kill()
        self.proc.wait()


# The mission's bots, `count` of them in place of the four it starts: a skirmish starts again with
# them (before any client has joined), else bots.cs walks them round the path graph. The number
# there is echoed.
def bots_script(count):
    return ('$Mission::botCount = %d;'
            'if (isFunction("isSkirmish") && isSkirmish()) startSkirmish($Server::MissionName); else {'
            ' for ($i = 0; $i < 64; $i++) if (isObject("PathBot" @ $i)) ("PathBot" @ $i).delete();'
            ' startMissionBots($Server::MissionName); }'
            '$b = 0; for ($k = 0; $k < 2; $k++) { $group = getWord("MissionGroup SkirmishGroup", $k);'
            ' if (isObject($group)) for ($i = 0; $i < $group.getCount(); $i++)'
            ' $b += $group.getObject($i).getClassName() $= "AIPlayer"; }'
            'echo("bots now " @ $b);' % count)


def start_server(kavrel, folder, content, clients, bots):
    cwd = demoBench.game_copy(folder, content)
    # Every client comes from the loopback address, which the server otherwise limits to 8.
    with open(os.path.join(cwd, "prefs.cs"), "w") as f:
        f.write("$pref::Net::MaxConnectionsPerAddress = %d;\n$Pref::Server::MaxPlayers = %d;\n"
                % (clients + 1, clients + 1))
    host = Console(kavrel, cwd, ["-dedicated", "-mission", "valley", "-port", "0"])
    port = host.wait_for(r"UDP initialized on port (\d+)").group(1)
    host.wait_for(r"Dedicated server ready")
    host.type(bots_script(bots))
    made = int(host.wait_for(r"^bots now (\d+)$").group(1))
    return host, port, made


def server(kavrel, content, clients, bots):
    """(core share over a minute, ms of CPU per tick, bots there) with `clients` and `bots`."""
    with tempfile.TemporaryDirectory() as folder:
        host, port, made = start_server(kavrel, os.path.join(folder, "server"), content, clients, bots)
        peers = []
        try:
            # A folder each: the programs compile and save the scripts where they run.
            peers = demoBench.join_clients(
                lambda i, attempt: Console(kavrel, demoBench.client_folder(folder, content, i, attempt),
                                           ["-connect", "IP:127.0.0.1:" + port]), clients)
            time.sleep(2)
            before, start = demoBench.cpu_seconds(host.proc.pid), time.monotonic()
            time.sleep(SERVER_WINDOW_S)
            share = (demoBench.cpu_seconds(host.proc.pid) - before) / (time.monotonic() - start)
        finally:
            for p in peers + [host]:
                p.stop()
        return share, share * TICK_MS, made


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1)) / 1024.0


# The editors the README names, each opened and closed again (the mission editor in its terrain mode).
# Only this program's own server can be edited.
EDITORS = ('toggleEditManager(1); editorSetMode("terrain");'
           'schedule(1000, 0, editorSetMode, "world"); schedule(2000, 0, toggleEditManager, 1);'
           'schedule(3000, 0, openShapeViewer, "content/shapes/player.dts");'
           'schedule(5000, 0, closeShapeViewer);'
           'schedule(6000, 0, openTerraformer); schedule(9000, 0, closeTerraformer);'
           'schedule(10000, 0, toggleGuiEditor, 1); schedule(12000, 0, toggleGuiEditor, 1);'
           'schedule(13000, 0, showGraph);')

# After the editors, what a player does in the valley: into the parked flyer and flying it for six
# seconds, out again, the box picked up, two shots, then dead (respawned a few seconds later). A
# trigger counted up twice is one press and release. One function a line: the console reads lines
# of a bounded length.
PLAY_FUNCTIONS = (
    'function benchFly() { %c = ClientGroup.getObject(0); %p = %c.player; if (!isObject(%p)) return;'
    ' $mvForwardAction = 0; %p.setTransform(VectorAdd(ParkedFlyer.getPosition(), "2.5 0 0") SPC "0 0 1 0");'
    ' serverCmdEnterVehicle(%c); echo("flyer " @ %p.isMounted()); schedule(1000, 0, benchThrust); }',
    'function benchThrust() { $mvForwardAction = 1; $mvPitch = -0.05; $mvTriggerCount0 += 2; }',
    'function benchOut() { $mvPitch = 0; $mvTriggerCount2 += 2; }',
    'function benchBox() { %c = ClientGroup.getObject(0); if (!isObject(%c.player)) return;'
    ' %c.player.setTransform(VectorAdd(DemoBox.getPosition(), "1 0 0.2") SPC "0 0 1 0");'
    ' serverCmdPickUp(%c); $mvTriggerCount0 += 2; schedule(500, 0, eval, "$mvTriggerCount0 += 2;"); }',
    'function benchDie() { %p = ClientGroup.getObject(0).player; if (isObject(%p)) %p.applyDamage(1000); }')
PLAY = ('schedule(15000, 0, benchFly); schedule(22000, 0, benchOut); schedule(23000, 0, benchBox);'
        'schedule(26000, 0, benchDie);')


def memory(kavrel, content, minutes, editors=False):
    """[(seconds since the client had its player, resident MB)] every SAMPLE_S over `minutes`; with
    `editors`, a client with its own server that opens and closes every editor and plays PLAY each
    sample."""
    with tempfile.TemporaryDirectory() as folder:
        host, port, _ = (None, None, None) if editors else start_server(
            kavrel, os.path.join(folder, "server"), content, 1, 4)
        client = None
        try:
            client = Console(kavrel, demoBench.game_copy(os.path.join(folder, "client"), content),
                             ["-fly"] if editors else ["-connect", "IP:127.0.0.1:" + port], video="offscreen")
            client.wait_for(r"^Control object set\.$")
            if editors:
                for line in PLAY_FUNCTIONS:
                    client.type(line)
            samples, start, turn = [], time.monotonic(), 0
            client.type("$mvForwardAction = 1;")
            while True:
                elapsed = time.monotonic() - start
                samples.append((elapsed, resident_mb(client.proc.pid)))
                client.type('echo("at " @ ServerConnection.getControlObject().getPosition());')
                at = client.wait_for(r"^at (.*)$", timeout=30).group(1) if samples else ""
                # What the last sample's play did, so that a run shows it happened.
                done = ""
                if editors and len(samples) > 1:
                    lines = list(client.lines)
                    done = "; saved %d, flew %d, box %d, respawned %d" % tuple(
                        sum(1 for line in lines if re.search(p, line))
                        for p in (r"^Mission saved to ", r"^flyer 1$", r"^Player 1 picked up ", r"^Control object set\.$"))
                client.lines.clear()
                print("  %4.0f s: %.1f MB, at %s%s" % (samples[-1] + (at, done)), flush=True)
                if elapsed >= minutes * 60:
                    return samples
                # Running on, a new way every sample, and a jump.
                turn += 1
                client.type("$mvYaw = %.2f; $mvTriggerCount2 += 2;" % (0.8 if turn % 2 else -1.1))
                if editors:
                    client.type(EDITORS)
                    # The Editor menu's "Save mission as", under a new name each time, as a mapper
                    # keeps versions.
                    client.type('schedule(14000, 0, editorSaveMissionAs, "benchSave%d");' % turn)
                    client.type(PLAY)
                time.sleep(max(0.0, start + len(samples) * SAMPLE_S - time.monotonic()))
        finally:
            if client:
                client.stop()
            if host:
                host.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--only", choices=("frames", "server", "memory"))
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--bots", type=int, default=16)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--editors", action="store_true",
                        help="the memory run on the client's own server, opening and closing every editor, saving "
                        "the mission under a new name, riding the flyer, picking up the box and dying")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    kavrel, content = os.path.join(build, "kavrel"), os.path.join(build, "content")
    with open("/proc/cpuinfo") as f:
        model = re.search(r"model name\s*:\s*(.*)", f.read()).group(1)
    print("machine: %d cores (%s), load average %s; LP_NUM_THREADS %s" % (
        os.cpu_count(), model, " ".join("%.1f" % v for v in os.getloadavg()),
        os.environ.get("LP_NUM_THREADS", "unset (llvmpipe's default: one per core)")), flush=True)
    if options.only in (None, "frames"):
        fps, slowest, bots, foliage = frames(kavrel, content)
        print("frames per second at 800 x 600, %d bots, full rain, foliage %s: %.1f (%d frames), "
              "%s in the slowest whole second" % (bots, "on" if foliage else "MISSING", fps, FRAMES, slowest),
              flush=True)
    if options.only in (None, "server"):
        share, tick, made = server(kavrel, content, options.clients, options.bots)
        print("dedicated server, %d clients and %d bots: %.1f%% of a core over %d s, %.2f ms per %d ms tick" % (
            options.clients, made, share * 100, SERVER_WINDOW_S, tick, TICK_MS), flush=True)
    if options.only in (None, "memory"):
        print("client memory over %g minutes of play%s (resident size):" % (
            options.minutes, ", every %d s every editor opened and closed, the mission saved as a new one, a flight in "
            "the flyer, the box and a respawn" % SAMPLE_S
            if options.editors else ""),
            flush=True)
        samples = memory(kavrel, content, options.minutes, options.editors)
        print("client memory: %.1f MB at the start, %.1f MB at the end, %.1f MB at most" % (
            samples[0][1], samples[-1][1], max(s[1] for s in samples)), flush=True)


if __name__ == "__main__":
    main()
