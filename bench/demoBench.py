#!/usr/bin/env python3
"""The demo's figures, run by hand (bench/README.md, "The demo world"):

- start to the first world frame: from the moment the program is started to the first frame drawn
  after the world has arrived (the valley, flown around in one process, 800 x 600, offscreen);
- frames per second at 800 x 600: then FRAMES frames, each a 32 ms step of a journal that flies the
  camera forward and turns it, drawn as fast as the machine allows;
- the dedicated server's CPU for the valley mission: idle, and with CLIENTS clients connected (each a
  kavrel process without a window), as the share of one core and the time per 32 ms tick.

Usage: demoBench.py <build folder> (kavrel and its content/, e.g. build/release) [clients]
                     [--only frames|server] [--runs N] (each figure N times, with its spread and the load)
                     [--json FILE] (every run's figures and loads, for bench/runAll.py)
"""
import argparse
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "program"))
import demoFlight  # noqa: E402

FRAMES = 300
CLIENTS = 16
WINDOW_S = 20.0
TICK_MS = 32


def game_copy(folder, content):
    cwd = os.path.join(folder, "game")
    demoFlight.copy_game(os.path.join(ROOT, "game"), cwd)
    shutil.copytree(content, os.path.join(cwd, "content"))
    shutil.copytree(os.path.join(content, "common"), os.path.join(cwd, "common"))
    return cwd


def frames(kavrel, content, setup=(), stamps=False):
    """(seconds from start to the first world frame, frames per second, the program's output); the
    console lines `setup` run before the frames are counted. With `stamps` every frame echoes
    "frame <ms>" (see slowest_second)."""
    with tempfile.TemporaryDirectory() as folder:
        cwd = game_copy(folder, content)
        flight = demoFlight.Flight()
        for line in setup:
            flight.events.append(demoFlight.console_event(line))
        flight.events.append(demoFlight.console_event('echo("frames start " @ getRealTime());'))
        flight.events.append(demoFlight.key(demoFlight.KEY_W, True))
        for _ in range(FRAMES):
            flight.events += demoFlight.mouse(3, 0)
            flight.events.append(demoFlight.time_event(TICK_MS))
            if stamps:
                flight.events.append(demoFlight.console_event('echo("frame " @ getRealTime());'))
        flight.events.append(demoFlight.console_event('echo("frames end " @ getRealTime());'))
        flight.wait(1)
        flight.console("quit();")
        flight.wait(2)
        with open(os.path.join(cwd, "frames.jrn"), "wb") as f:
            f.write(flight.data())
        with open(os.path.join(cwd, "bench.cs"), "w") as f:
            f.write('$pref::Video::resolution = "800 600 32";\n'
                    '$Game::argc = 2;\n$Game::argv1 = "-fly";\n'
                    'exec("main.cs");\n'
                    # The control object arrives; the next pass draws the world, the one after reports it.
                    'function GameConnection::initialControlSet(%this)\n'
                    '{\n   showPlayView();\n   schedule(1, 0, benchAfterFrame, 2);\n}\n'
                    'function benchAfterFrame(%left)\n'
                    '{\n   if (%left > 1)\n      return schedule(1, 0, benchAfterFrame, %left - 1);\n'
                    '   echo("first world frame " @ getRealTime());\n   playJournal("frames.jrn");\n}\n')
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1")
        env.pop("DISPLAY", None)
        started = time.monotonic()
        result = subprocess.run([kavrel, "bench.cs"], cwd=cwd, capture_output=True, text=True, timeout=600, env=env)
        out = result.stdout

        def ms(tag):
            found = re.search(r"^%s (-?\d+)$" % tag, out, re.M)
            if not found:
                sys.exit("no '%s' line:\n%s" % (tag, out[-3000:]))
            return int(found.group(1)) & 0xFFFFFFFF

        first = (ms("first world frame") - (int(started * 1000) & 0xFFFFFFFF)) / 1000.0
        return first, FRAMES * 1000.0 / (ms("frames end") - ms("frames start")), out


def slowest_second(out):
    """The fewest frames drawn in any whole second of a run with stamps (None if under a second)."""
    times = [int(t) & 0xFFFFFFFF for t in re.findall(r"^frame (-?\d+)$", out, re.M)]
    counts = [sum(1 for u in times[i:] if u < t + 1000) for i, t in enumerate(times) if t + 1000 <= times[-1]]
    return min(counts) if counts else None


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Program:
    def __init__(self, kavrel, cwd, args):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
        env.pop("DISPLAY", None)
        self.proc = subprocess.Popen([kavrel] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        threading.Thread(target=lambda: self.lines.extend(self.proc.stdout), daemon=True).start()

    def wait_for(self, pattern, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in list(self.lines):
                found = re.search(pattern, line)
                if found:
                    return found
            time.sleep(0.05)
        sys.exit("no line matching %r:\n%s" % (pattern, "".join(self.lines[-50:])))

    def stop(self):
        self.proc.kill()
        self.proc.wait()


# What a windowless client prints when its join ends without a player (it quits then).
JOIN_FAILED = r"^(The server did not answer|The server stopped answering|The server ended the connection|" \
              r"The connection failed|The server refused)"


def client_folder(folder, content, index, attempt):
    """A client's own copy of the game (a fresh one for each attempt)."""
    return game_copy(os.path.join(folder, "client%d-%d" % (index, attempt)), content)


def join_clients(start, count, attempts=4, timeout=240):
    """`count` clients joined, each started by start(index, attempt) (an object with .proc, .lines and
    .stop()), all at once. A client whose join fails, or that has no player after `timeout` seconds,
    is stopped and started again, up to `attempts` times: with many bots a busy server can leave a
    join request of sixteen started together unanswered, and the run must still end in a figure."""
    peers = [start(i, 0) for i in range(count)]
    tries = [1] * count
    since = [time.monotonic()] * count
    joined = [False] * count
    try:
        while not all(joined):
            for i, peer in enumerate(peers):
                if joined[i]:
                    continue
                lines = list(peer.lines)
                if any(re.search(r"^Control object set\.$", line) for line in lines):
                    joined[i] = True
                    continue
                failed = next((line.strip().rstrip(".") for line in lines if re.search(JOIN_FAILED, line)), None)
                if failed is None and peer.proc.poll() is not None:
                    failed = "the client ended (status %d)" % peer.proc.returncode
                if failed is None and time.monotonic() - since[i] > timeout:
                    failed = "no player after %d s" % timeout
                if failed is None:
                    continue
                if tries[i] >= attempts:
                    sys.exit("client %d did not join in %d attempts: %s\n%s" % (i, attempts, failed,
                                                                              "".join(lines[-30:])))
                print("  client %d: %s; starting it again" % (i, failed), flush=True)
                peer.stop()
                peers[i] = start(i, tries[i])
                tries[i] += 1
                since[i] = time.monotonic()
            time.sleep(0.2)
    except BaseException:
        for peer in peers:
            peer.stop()
        raise
    return peers


def load():
    return os.getloadavg()[0]


def server(kavrel, content, clients, runs=1):
    """([(idle core share, load)] and [(core share with `clients` clients, load)], `runs` windows of
    each, one after another on the same server."""
    def measure(pid):
        before, start = cpu_seconds(pid), time.monotonic()
        time.sleep(WINDOW_S)
        return (cpu_seconds(pid) - before) / (time.monotonic() - start), load()

    with tempfile.TemporaryDirectory() as folder:
        cwd = game_copy(folder, content)
        # Every client comes from the loopback address, which the server otherwise limits to 8.
        with open(os.path.join(cwd, "prefs.cs"), "w") as f:
            f.write("$pref::Net::MaxConnectionsPerAddress = %d;\n" % (clients + 1))
        host = Program(kavrel, cwd, ["-dedicated", "-mission", "valley", "-port", "0"])
        peers = []
        try:
            port = host.wait_for(r"UDP initialized on port (\d+)").group(1)
            host.wait_for(r"Dedicated server ready")
            time.sleep(2)
            idle = [measure(host.proc.pid) for _ in range(runs)]
            # A folder each: the programs compile and save the scripts where they run.
            peers = join_clients(lambda i, attempt: Program(kavrel, client_folder(folder, content, i, attempt),
                                                            ["-connect", "IP:127.0.0.1:" + port]), clients)
            time.sleep(2)
            busy = [measure(host.proc.pid) for _ in range(runs)]
        finally:
            for p in peers + [host]:
                p.stop()
        return idle, busy


def spread(values, scale=1.0, form="%.2f"):
    values = sorted(v * scale for v in values)
    low, high = form % values[0], form % values[-1]
    text = low if low == high else low + " to " + high
    return text + (" (median " + form + ")") % statistics.median(values) if len(values) > 1 else text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("clients", nargs="?", type=int, default=CLIENTS)
    parser.add_argument("--only", choices=("frames", "server"))
    parser.add_argument("--runs", type=int, default=1, help="frame runs, and server windows of each kind")
    parser.add_argument("--json", help="a file for every run's figures and loads")
    options = parser.parse_args()
    figures = {"clients": options.clients}
    build = os.path.abspath(options.build)
    kavrel, content = os.path.join(build, "kavrel"), os.path.join(build, "content")
    with open("/proc/cpuinfo") as f:
        model = re.search(r"model name\s*:\s*(.*)", f.read()).group(1)
    print("machine: %d cores (%s), load average %s" % (os.cpu_count(), model,
                                                       " ".join("%.1f" % v for v in os.getloadavg())), flush=True)
    if options.only in (None, "frames"):
        firsts, rates = [], []
        figures["frameLoads"] = []
        for _ in range(options.runs):
            first, fps, _ = frames(kavrel, content)
            firsts.append(first)
            rates.append(fps)
            figures["frameLoads"].append(load())
            print("  start to the first world frame %.2f s, %.1f frames/s (load %.1f)" % (first, fps, load()),
                  flush=True)
        print("start to the first world frame: %s s" % spread(firsts))
        print("frames per second at 800 x 600: %s (%d frames)" % (spread(rates, form="%.1f"), FRAMES), flush=True)
        figures.update(firstWorldFrame=firsts, framesPerSecond=rates)
    if options.only in (None, "server"):
        idle, busy = server(kavrel, content, options.clients, options.runs)
        for name, runs in (("idle", idle), ("%d clients" % options.clients, busy)):
            print("dedicated server, %s: %s %% of a core, %s ms per %d ms tick; load %s over %d windows of %d s" % (
                name, spread([r[0] for r in runs], 100), spread([r[0] for r in runs], TICK_MS, "%.3f"), TICK_MS,
                spread([r[1] for r in runs], form="%.1f"), len(runs), WINDOW_S), flush=True)
        figures.update(idle=[r[0] for r in idle], idleLoads=[r[1] for r in idle], busy=[r[0] for r in busy],
                       busyLoads=[r[1] for r in busy])
    if options.json:
        with open(options.json, "w") as f:
            json.dump(figures, f)


if __name__ == "__main__":
    main()
