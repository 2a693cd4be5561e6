"""The demo's flight through the valley as a journal, its replay by the kavrel program in a copy of the
demo, and the little PNG reading, scaling and comparing that its pictures need (no imaging library
is assumed). Shared by the flight test and scripts/makeScreenshots.py.

The journal is the events a player's session would record: time steps of STEP_MS, the fly keys
pressed and released, mouse movement that turns the camera, and console lines (pictures, the end).
"""
import itertools
import operator
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

from programSupport import copy_game

STEP_MS = 100
# Steps until the mission's datablocks and ghosts have arrived and the client has its control object
# (the move keys work only from then): about 31 in the valley with its sun flare and ground cover,
# so with room to spare on a loaded machine.
ARRIVAL_STEPS = 50
KEY_A, KEY_C, KEY_D, KEY_E, KEY_O, KEY_S, KEY_W = 33, 35, 36, 37, 47, 51, 55
KEYBOARD, MOUSE = 2, 1
OBJ_BUTTON, OBJ_KEY, OBJ_X_AXIS, OBJ_Y_AXIS = 2, 10, 523, 524
KEY_ESCAPE, BUTTON0 = 9, 256
MAKE, BREAK, MOVE = 1, 2, 3


def input_event(device, obj_type, obj_inst, action, value, ascii_code=0):
    """An input record: header, then the fields in the event table's order."""
    return struct.pack("<HHIfHHHHBBxx", 0, 24, 0, value, device, obj_type, ascii_code, obj_inst, action, 0)


def key(code, down):
    return input_event(KEYBOARD, OBJ_KEY, code, MAKE if down else BREAK, 1.0 if down else 0.0)


def click(down):
    """The left mouse button, pressed or let go."""
    return input_event(MOUSE, OBJ_BUTTON, BUTTON0, MAKE if down else BREAK, 1.0 if down else 0.0)


def mouse(dx, dy):
    events = []
    if dx:
        events.append(input_event(MOUSE, OBJ_X_AXIS, 0, MOVE, float(dx)))
    if dy:
        events.append(input_event(MOUSE, OBJ_Y_AXIS, 0, MOVE, float(dy)))
    return events


def time_event(ms=STEP_MS):
    return struct.pack("<HHI", 3, 8, ms)


def console_event(text):
    """A console line, evaluated as if typed."""
    data = text.encode() + b"\0"
    return struct.pack("<HH", 5, 4 + len(data)) + data


class Flight:
    """A journal written step by step: keys held over steps, the mouse turning within them."""

    def __init__(self):
        self.events = []
        self.steps = 0

    def wait(self, steps, turn=(0, 0)):
        for _ in range(steps):
            self.events += mouse(*turn)
            self.events.append(time_event())
            self.steps += 1

    def arrive(self):
        """Waits while the mission arrives."""
        self.wait(ARRIVAL_STEPS)

    def hold(self, keys, steps, turn=(0, 0)):
        self.events += [key(k, True) for k in keys]
        self.wait(steps, turn)
        self.events += [key(k, False) for k in keys]

    def observe(self):
        """O: the flight flies the observer camera, not the client's player."""
        self.events += [key(KEY_O, True), key(KEY_O, False)]

    def draw_every_frame(self):
        """From the next step on, every frame is drawn, whatever the replay skipped before (see
        replay()); no step of its own, so the journal's timing stays."""
        self.events.append(console_event("$frameSkip = 0;"))

    def console(self, text):
        """Run at the next step."""
        self.events.append(console_event(text))
        self.wait(1)

    def data(self):
        return b"".join(self.events)


def valley_flight(last=None, steps_at_end=0):
    """About 20 seconds over the valley: the world arrives, the camera flies over the lake, turns to
    the windmill and the building, slides round them, backs off and up and looks over the valley. `last` (console lines) runs at its end,
    and `steps_at_end` more steps, then the program quits."""
    f = Flight()
    f.console("skirmishBotsFight(false);")  # the bots walk their loop alike in every replay
    f.arrive()                            # the mission's datablocks and ghosts arrive
    f.observe()
    f.hold([KEY_W], 20)                   # over the lake
    f.wait(30, turn=(-16, 0))             # turning left, to the windmill and the building
    f.hold([KEY_W], 10)                   # towards them
    f.hold([KEY_A], 20, turn=(8, 0))      # sliding left round them
    f.hold([KEY_S], 15, turn=(0, -3))     # backing off, looking up a little
    f.hold([KEY_E], 5)                    # up
    f.wait(20, turn=(12, 0))              # turning right, over the valley
    f.draw_every_frame()                  # for the pictures at its end
    f.wait(10)
    for line in last or []:
        f.console(line)
    f.wait(steps_at_end)
    f.console("quit();")
    f.wait(5)
    return f


def game_copy(root, game_dir, content_dir):
    """A copy of the demo in `root`/game with the built content where scripts/run.sh puts it; its path."""
    cwd = os.path.join(root, "game")
    copy_game(game_dir, cwd, content_dir)
    shutil.copytree(content_dir, os.path.join(cwd, "content"))
    os.makedirs(os.path.join(cwd, "screenshots"), exist_ok=True)
    return cwd


def offscreen_environment():
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", KAVREL_ALLOW_INSTANCES="1", CI="true")
    env.pop("DISPLAY", None)
    return env


# Frames that only pre-render between two drawn ones ("$frameSkip") in a replay whose checks look at
# no picture: the simulation steps alike, and drawing was most of a step's CPU time.
UNSEEN_FRAMES = 9


# The light-map caches the replays' game copies made, for the next copy: a journal is recorded against
# a mission taken at once from its cache, where a copy lighting it afresh spends a stage a step under
# the progress dialog. One folder per build of the program, so that no copy takes an older build's
# lighting; a build's first replay of an option is preceded by one that only arrives and lights.
def lighting_folder(kavrel):
    stat = os.stat(kavrel)
    return os.path.join(tempfile.gettempdir(), f"kavrel-test-lighting-{os.getuid()}",
                        f"{stat.st_size:x}-{stat.st_mtime_ns:x}")


def copy_lighting(source, destination):
    """Every ".ml" file under `source` that `destination` lacks, at the same place under it; each
    appears whole (copies side by side share the folder)."""
    for folder, _, names in os.walk(source):
        for name in names:
            if not name.endswith(".ml"):
                continue
            target = os.path.join(destination, os.path.relpath(os.path.join(folder, name), source))
            if os.path.exists(target):
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            scratch = f"{target}.{os.getpid()}.part"
            shutil.copyfile(os.path.join(folder, name), scratch)
            os.replace(scratch, target)


def ensure_lighting(kavrel, game_dir, content_dir, option="-fly", size=(480, 360)):
    """Makes this build's lit caches once (a replay that only arrives and lights), for copies that
    record or replay a journal against a mission taken at once from its cache."""
    kavrel, game_dir, content_dir = (os.path.abspath(p) for p in (kavrel, game_dir, content_dir))
    lit = lighting_folder(kavrel)
    marker = os.path.join(lit, "lit" + option)
    if os.path.exists(marker):
        return lit
    warm = Flight()
    warm.arrive()
    warm.wait(40)
    warm.console("quit();")
    warm.wait(3)
    result, _, holder = replay(kavrel, game_dir, content_dir, warm.data(), size=size, option=option,
                               lighting=False)
    if holder:
        holder.cleanup()
    if result.returncode == 0:
        os.makedirs(lit, exist_ok=True)
        open(marker, "w").close()
    return lit


def replay(kavrel, game_dir, content_dir, journal, size=(480, 360), timeout=600, keep=None, option="-fly",
           frame_skip=0, files=None, lighting=True):
    """Replays `journal` (bytes) in a copy of the demo with an offscreen window of `size`, started with
    `option` (flying around the valley, or "-run": the start screen), drawing one frame in
    `frame_skip` + 1 (the "$frameSkip" it sets); `files` (name: text) are written into the copy first
    (scripts the journal runs longer than a console line). The program's result and the copy's folder (a TemporaryDirectory the
    caller cleans up, or `keep`, a folder that is made)."""
    kavrel, game_dir, content_dir = (os.path.abspath(p) for p in (kavrel, game_dir, content_dir))
    lit = lighting_folder(kavrel)
    if lighting:
        ensure_lighting(kavrel, game_dir, content_dir, option, size)
    holder = None
    if keep is None:
        holder = tempfile.TemporaryDirectory()
        root = holder.name
    else:
        root = keep
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
    cwd = game_copy(root, game_dir, content_dir)
    with open(os.path.join(cwd, "flight.jrn"), "wb") as f:
        f.write(journal)
    for name, text in (files or {}).items():
        with open(os.path.join(cwd, name), "w") as f:
            f.write(text)
    with open(os.path.join(cwd, "replay.cs"), "w") as f:
        f.write('$pref::Video::resolution = "%d %d 32";\n' % size +
                '$Game::argc = 2;\n$Game::argv1 = "%s";\n' % option +
                'exec("main.cs");\n'
                '$frameSkip = %d;\n' % (frame_skip + 1) +
                'playJournal("flight.jrn");\n')
    copy_lighting(lit, cwd)
    result = subprocess.run([kavrel, "replay.cs"], cwd=cwd, capture_output=True, text=True, timeout=timeout,
                            env=offscreen_environment())
    copy_lighting(cwd, lit)
    return result, cwd, holder


# --- PNG -----------------------------------------------------------------------------------------

def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(path + ": only 8-bit RGB or RGBA without interlacing is read")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        # Each channel on its own (no filter mixes them), in loops that carry the byte to the left in
        # a variable: the screenshots are large, and their decoding took most of a picture test's time.
        if kind == 1:
            for ch in range(bpp):
                line[ch::bpp] = bytes(map((255).__and__, itertools.accumulate(line[ch::bpp])))
        elif kind == 2:
            line = bytearray(add_bytes(line, previous))
        elif kind == 3:
            for ch in range(bpp):
                decoded, a = [], 0
                push = decoded.append
                for x, b in zip(line[ch::bpp], previous[ch::bpp]):
                    a = (x + ((a + b) >> 1)) & 255
                    push(a)
                line[ch::bpp] = bytes(decoded)
        elif kind == 4:
            line = paeth_row(line, previous, bpp)
        previous = line
        if bpp == 4:
            line = line[:]
            del line[3::4]
        rows.append(bytes(line))
    return width, height, rows


def paeth_choices():
    """What the Paeth predictor adds to the byte above-left (c) given b - c and a - c, where a is the
    byte to the left and b the one above: a - c, b - c or 0, at (b - c) * 511 + (a - c) + PAETH_ORIGIN."""
    table = [0] * (511 * 511)
    for up in range(-255, 256):
        for left in range(-255, 256):
            pa, pb, pc = abs(up), abs(left), abs(up + left)
            table[up * 511 + left + PAETH_ORIGIN] = left if pa <= pb and pa <= pc else up if pb <= pc else 0
    return table


PAETH_ORIGIN = 255 * 511 + 255
PAETH = []


def paeth_row(line, previous, bpp):
    """A row under the Paeth filter, decoded."""
    if not PAETH:
        PAETH.extend(paeth_choices())
    table, origin = PAETH, PAETH_ORIGIN
    for ch in range(bpp):
        decoded, a, c = [], 0, 0
        push = decoded.append
        for x, b in zip(line[ch::bpp], previous[ch::bpp]):
            a = (x + c + table[(b - c) * 511 + a - c + origin]) & 255
            push(a)
            c = b
        line[ch::bpp] = bytes(decoded)
    return line


def add_bytes(x, y):
    """The bytes of `x` and `y` added pairwise modulo 256, in whole-row integer operations (no carry
    crosses from one byte into the next)."""
    n = len(x)
    low, high = int.from_bytes(b"\x7f" * n, "little"), int.from_bytes(b"\x80" * n, "little")
    a, b = int.from_bytes(x, "little"), int.from_bytes(y, "little")
    return (((a & low) + (b & low)) ^ ((a ^ b) & high)).to_bytes(n, "little")


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def shrink(image, factor):
    """The picture `factor` times smaller each way, each pixel the mean of its block."""
    width, height, rows = image
    w, h = width // factor, height // factor
    n = factor * factor
    out = []
    for y in range(h):
        # The block's rows added byte by byte, then each pixel's `factor` columns of those sums.
        sums = list(map(sum, zip(*rows[y * factor:(y + 1) * factor])))
        line = bytearray(w * 3)
        for c in range(3):
            column = sums[c:w * factor * 3:3]
            line[c::3] = bytes([total // n for total in map(sum, zip(*[iter(column)] * factor))])
        out.append(bytes(line))
    return w, h, out


def still_difference(ours, theirs, moved=16):
    """difference() of the first pictures of `ours` and `theirs`, each a list of shots of one view
    taken apart in time, over the pixels that keep still in both lists (no channel moving by more
    than `moved` from a list's first shot to another): what the clock moves (smoke, water, clouds,
    swaying leaves) is left out of the comparison. Returns (mean, far share, share of the pixels
    compared)."""
    width, height = ours[0][:2]
    for shot in ours + theirs:
        if shot[:2] != (width, height):
            raise ValueError("sizes differ: %s and %s" % ((width, height), shot[:2]))
    total, far, still = 0, 0, 0
    for y in range(height):
        a, b = ours[0][2][y], theirs[0][2][y]
        others = [shots[0][2][y] for shots in (ours, theirs)]
        moving = [(first, shot[2][y]) for first, shots in zip(others, (ours, theirs)) for shot in shots[1:]
                  if shot[2][y] != first]
        for x in range(0, width * 3, 3):
            end = x + 3
            # Most pixels are the same in every shot: the slices' comparison passes them cheaply.
            if any(f[x:end] != s[x:end] and max(abs(f[x] - s[x]), abs(f[x + 1] - s[x + 1]),
                                                abs(f[x + 2] - s[x + 2])) > moved for f, s in moving):
                continue
            still += 1
            if a[x:end] != b[x:end]:
                d = (abs(a[x] - b[x]), abs(a[x + 1] - b[x + 1]), abs(a[x + 2] - b[x + 2]))
                total += sum(d)
                far += max(d) > 32
    return (total / (still * 3) if still else 0.0), (far / still if still else 0.0), still / (width * height)


def difference(a, b):
    """(mean absolute channel difference, share of pixels with a channel off by more than 32)."""
    if a[:2] != b[:2]:
        raise ValueError("sizes differ: %s and %s" % (a[:2], b[:2]))
    total, far, pixels = 0, 0, a[0] * a[1]
    for row_a, row_b in zip(a[2], b[2]):
        if row_a == row_b:
            continue
        d = list(map(abs, map(operator.sub, row_a, row_b)))
        total += sum(d)
        far += sum(map((32).__lt__, map(max, d[0::3], d[1::3], d[2::3])))
    return total / (pixels * 3), far / pixels
