"""Helpers shared by the tests that drive the kavrel program: running it on a script, free ports, a
network of namespaces for LAN broadcasts. Every program test imports it, for the runtime folder below."""
import atexit
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

# Mesa's software renderer starts a drawing thread per core in every program it draws for; the tests
# run two to a core, where those threads only contend: drawing on the program's own thread costs less
# CPU in all. A value set by hand still holds.
os.environ.setdefault("LP_NUM_THREADS", "0")

# The programs a test starts share a runtime folder of that test's own (XDG_RUNTIME_DIR), where the
# single-instance lock lives: a game the user has open on the machine neither stops them nor is
# stopped by them, and tests running side by side keep apart too.
RUNTIME_DIR = tempfile.mkdtemp(prefix="kavrel-test-runtime-")
os.environ["XDG_RUNTIME_DIR"] = RUNTIME_DIR
atexit.register(shutil.rmtree, RUNTIME_DIR, True)
# The settings file too, and the user cache folder: a test neither reads what the user's game left in
# the home folder nor leaves anything there. A folder set by hand still holds. (The lighting cache lies
# beside each mission, in the game folder every test copies for itself.)
os.environ.setdefault("XDG_CONFIG_HOME", os.path.join(RUNTIME_DIR, "config"))
os.environ.setdefault("XDG_CACHE_HOME", os.path.join(tempfile.gettempdir(), f"kavrel-test-cache-{os.getuid()}"))


def shard_arguments(case, rest, costs=None):
    """`rest` with a leading "--shard K/N" turned into the names of the tests of `case` (a test case
    class, or a list of them) that shard K of N runs, so that N processes run a long program test's
    cases side by side. Without `costs` a shard takes every Nth test from the Kth; with them (seconds
    by test name, a name left out costing as much as the cheapest named one) the tests are dealt out
    longest first, each to the shard that has the least so far, so that the shards end about together
    and none is left running alone at the end."""
    if len(rest) < 2 or rest[0] != "--shard":
        return rest
    match = re.fullmatch(r"(\d+)/(\d+)", rest[1])
    if not match or int(match.group(1)) >= int(match.group(2)):
        raise SystemExit(f"--shard wants K/N with K < N, not {rest[1]}")
    index, count = int(match.group(1)), int(match.group(2))
    cases = case if isinstance(case, (list, tuple)) else [case]
    # Test names by method name, which the cases do not share.
    full = {name: f"{c.__name__}.{name}" for c in cases for name in unittest.TestLoader().getTestCaseNames(c)}
    names = list(full)
    if count > len(names):
        # An empty shard would name no test, and unittest would run them all.
        raise SystemExit(f"{' '.join(c.__name__ for c in cases)} has {len(names)} tests, too few for {count} shards")
    if not costs:
        return rest[2:] + [full[name] for i, name in enumerate(names) if i % count == index]
    unknown = [name for name in costs if name not in names]
    if unknown:
        raise SystemExit(f"costs given for tests that {' '.join(c.__name__ for c in cases)} does not have: {unknown}")
    least = min(costs.values())
    loads = [0.0] * count
    mine = []
    for name in sorted(names, key=lambda name: (-costs.get(name, least), name)):
        shard = loads.index(min(loads))
        loads[shard] += costs.get(name, least)
        if shard == index:
            mine.append(name)
    return rest[2:] + [full[name] for name in sorted(mine)]


def environment():
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", CI="true")
    env.pop("DISPLAY", None)
    return env


# What a program leaves in the folder it runs in, and scripts/run.sh's copies of the built content
# (content, common): a copy of the demo starts without them.
GENERATED = shutil.ignore_patterns("*.dso", "*.tmp", "*.log", "*.ml", "prefs.cs", "cache", "content", "common",
                                   "screenshots", "demos", "prefs", "__pycache__")


def copy_game(source, destination, content=None):
    """Copies the demo folder `source` to `destination` without the files programs generate there; with
    `content` (the built content folder) its common pictures too, where scripts/run.sh puts them: the
    windows draw from the skin among them and do not open without it."""
    shutil.copytree(source, destination, ignore=GENERATED)
    if content:
        shutil.copytree(os.path.join(content, "common"), os.path.join(destination, "common"))


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_script(kavrel, script, cwd=None, extra_files=None, prefix=()):
    """Starts kavrel on `script` (the text of main.cs) in a fresh folder (or `cwd`), behind `prefix`
    (Lan.prefix) if given; the process and the folder object, which the caller keeps alive until the
    process has ended."""
    folder = None
    if cwd is None:
        folder = tempfile.TemporaryDirectory()
        cwd = folder.name
    with open(os.path.join(cwd, "main.cs"), "w") as f:
        f.write(script)
    for name, text in (extra_files or {}).items():
        with open(os.path.join(cwd, name), "w") as f:
            f.write(text)
    proc = subprocess.Popen(list(prefix) + [kavrel], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, env=environment())
    return proc, folder


def finish(proc, folder=None, timeout=30):
    """The program's output once it ends (killed after `timeout` seconds, which the output tells);
    then the folder start_script made goes."""
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        out += "\n<killed after %d s>" % timeout
    if folder is not None:
        folder.cleanup()
    return out


# The bridge's namespace: every host's veth joins br0 there. A host is a network namespace of its own,
# held open by a sleeping process (bounded, should the script die without its trap) that programs
# enter with nsenter; host i is 10.77.0.(10 + i), with its default route over the bridge so that a
# broadcast reaches every other host.
LAN_SCRIPT = r"""
set -e
ip link set lo up
ip link add br0 type bridge
ip link set br0 up
holders=""
trap 'kill $holders 2>/dev/null' EXIT
for i in $(seq 1 $HOSTS); do
   unshare -n sleep 900 &
   pid=$!
   holders="$holders $pid"
   # Wait until the holder stands in its own network namespace.
   n=0; while [ "$(readlink /proc/$pid/ns/net)" = "$(readlink /proc/self/ns/net)" ]; do
      sleep 0.02; n=$((n+1)); [ $n -lt 500 ] || exit 3
   done
   ip link add veth$i type veth peer name peer$i
   ip link set peer$i netns $pid
   ip link set veth$i master br0 up
   nsenter -t $pid -n sh -c "ip link set lo up; ip addr add 10.77.0.$((10 + i))/24 dev peer$i; ip link set peer$i up;
                             ip route add default dev peer$i"
   echo "host $i $pid"
done
echo "bridge ready"
# Until the test closes the pipe.
read _ || true
"""


def lan_refusal():
    """Why this machine cannot make network namespaces joined by a bridge (the reason to skip a
    test with), or None when it can."""
    for tool in ("unshare", "nsenter", "ip"):
        if not shutil.which(tool):
            return "%s is not installed" % tool
    probe = subprocess.run(["unshare", "-rn", "sh", "-c", "ip link add br0 type bridge"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        return "the kernel refuses network namespaces with a bridge: " + probe.stderr.strip()
    return None


class Lan:
    """`hosts` network namespaces on one bridge, in a user namespace of their own so that no root is
    needed where the kernel lets users have one. Hosts are numbered from 1."""

    def __init__(self, hosts):
        self.proc = subprocess.Popen(["unshare", "-rn", "--kill-child", "sh", "-c", LAN_SCRIPT],
                                     env=dict(os.environ, HOSTS=str(hosts)), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.pids = {}
        self.setup = []
        for line in self.proc.stdout:
            self.setup.append(line)
            words = line.split()
            if words[:1] == ["host"] and len(words) == 3:
                self.pids[int(words[1])] = int(words[2])
            if line.startswith("bridge ready"):
                return
        self.close()
        raise RuntimeError("the test network could not be made:\n" + "".join(self.setup))

    @staticmethod
    def address(host):
        return "10.77.0.%d" % (10 + host)

    def prefix(self, host):
        """What runs the command after it on a host: in its user and network namespaces."""
        return ["nsenter", "-t", str(self.pids[host]), "-U", "-n", "--"]

    def close(self):
        self.proc.stdin.close()
        if self.proc.poll() is None:
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                for pid in self.pids.values():
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except OSError:
                        pass
        self.proc.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.close()


# A starved program stands still for seconds at a time (a sanitizer build beside busy processes on
# two processors was held over ten seconds loading datablocks), and the engine's own time-outs take
# that stillness for a peer gone: a join's seconds of silence, a download's stall and its least rate.
# A program of a test that is not about them is given these, as a player on a slow network sets
# them, so that only the test's own waits bound it: an hour, past any test's limit, and no least
# rate. Typed first, they are read in the program's first frames (by a program that reads its
# console: -console), before any join has gone far.
PATIENT_NETWORK = ("$pref::Net::JoinTimeout = 3600000; $pref::Net::DownloadStallTimeout = 3600000;"
                   " $pref::Net::DownloadMinRate = 0;")


# Typed into a joining program: its own clock (sim milliseconds, which its download's limits count in
# and which run no faster than real time) read now, at the first and the last piece of a file that
# comes, and when its join fails, printed then as "download clock <since now> <since the first piece>
# <since the last>". A test's clock would start late: it reads what the program printed a while after.
# Typed first, it is read in the program's first frames, before a join asks for files.
DOWNLOAD_CLOCK = (
    # Three lines: the console takes lines of a few hundred characters.
    "package downloadClockPieces { function onFileChunkReceived(%path, %received, %size) {"
    " if ($Test::firstPieceAt $= \"\") $Test::firstPieceAt = getSimTime();"
    " $Test::lastPieceAt = getSimTime(); Parent::onFileChunkReceived(%path, %received, %size); } };\n"
    "package downloadClockEnd { function GameConnection::onConnectionError(%this, %error) { %now = getSimTime();"
    " echo(\"download clock \" @ (%now - $Test::clockFrom) SPC (%now - $Test::firstPieceAt) SPC"
    " (%now - $Test::lastPieceAt)); Parent::onConnectionError(%this, %error); } };\n"
    "activatePackage(downloadClockPieces); activatePackage(downloadClockEnd); $Test::clockFrom = getSimTime();"
    " echo(\"download clock \" @ \"set\");")
DOWNLOAD_CLOCK_ENDED = r"^download clock (-?\d+) (-?\d+) (-?\d+)$"


class ConsoleProgram:
    """A kavrel program (`command`) in `cwd`, typed to through its console, every printed line kept;
    each wait is bounded by `wait` seconds. Unless `patient` is false (a program whose test is about
    the network's time-outs), it is given PATIENT_NETWORK first."""

    def __init__(self, command, cwd, env, wait, patient=True):
        self.wait = wait
        self.proc = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        self.lock = threading.Lock()
        # Told of each line and of the end of the output: a wait wakes on the line it waits for.
        self.arrived = threading.Condition(self.lock)
        self.ended = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if patient:
            self.type(PATIENT_NETWORK)

    def _read(self):
        try:
            for line in self.proc.stdout:
                with self.lock:
                    self.lines.append(line.rstrip("\n"))
                    self.arrived.notify_all()
        finally:
            with self.lock:
                self.ended = True
                self.arrived.notify_all()

    def output(self):
        with self.lock:
            return "\n".join(self.lines)

    def mark(self):
        with self.lock:
            return len(self.lines)

    def wait_for(self, pattern, after=0, timeout=None):
        """The first match in a printed line from line `after` on."""
        deadline = time.time() + (self.wait if timeout is None else timeout)
        regex = re.compile(pattern)
        with self.lock:
            seen = after
            while True:
                for line in self.lines[seen:]:
                    found = regex.search(line)
                    if found:
                        return found
                seen = max(seen, len(self.lines))
                left = deadline - time.time()
                # Every line the program printed has been read once its output ended.
                if self.ended or left <= 0:
                    break
                self.arrived.wait(left)
        raise AssertionError(f"no line matching {pattern!r}; output:\n" + self.output())

    def ask(self, expression, tag):
        """The value of a script expression, printed behind a tag of its own."""
        after = self.mark()
        self.type(f'echo("{tag}" SPC {expression});')
        return self.wait_for(rf"^(?:% )?{tag} (.*)$", after=after).group(1)

    def poll(self, expression, tag, wanted):
        """Asks until the answer is `wanted` (or the wait runs out); the last answer."""
        deadline = time.time() + self.wait
        answer = self.ask(expression, tag)
        while answer != wanted and time.time() < deadline:
            time.sleep(0.25)
            answer = self.ask(expression, tag)
        return answer

    def type(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def quit(self):
        if self.proc.poll() is None:
            try:
                self.type("quit();")
            except (BrokenPipeError, ValueError):
                pass
        try:
            self.proc.wait(timeout=self.wait)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=10)
        self.proc.stdout.close()
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass  # the program ended before reading what was typed last
        return self.proc.returncode
