#!/usr/bin/env python3
"""Runs every benchmark behind the summary of bench/README.md and writes that table.

Each benchmark program runs its cases --rounds times, one case of each round after another in a
random order (so a case and its peer share each round's load), pinned to one processor; a row gives
the median with its spread over the rounds, the load average while its program ran, the date and the
commit. A row whose goal is missed says so; a program that fails, or reports an error in any case,
fails the run, and nothing it measured is written.

Usage: bench/runAll.py [--build build/bench] [--rounds 5] [--cpu N] [--only name,...] [--long]
                       [--readme] (replaces the summary table in bench/README.md)

--long adds the script interpreter against Lua and the demo's and the game's own figures (a server
with 16 clients, frames a second): about 15 minutes more.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class Row:
    """One summary row: `case` of bench_`program`, its `peer` case, and how to show them.

    `measure` is "cpu" (processor time of the benchmark's thread), "real" (wall time, for the GL
    and threaded cases that set it) or a counter's name; `scale` turns the measure's unit into the
    one shown in `form`. `goal` is (limit, "below" or "above"), compared with the median of what is
    shown. `peerScale` divides the peer before the ratio (a peer that does more of the same work)."""

    def __init__(self, area, program, case, what, form, measure="cpu", scale=1.0, peer=None, peerWhat="",
                 goal=None, goalText="", peerScale=1.0, ratioGoal=None, inOrder=False):
        self.area, self.program, self.case, self.what, self.form = area, program, case, what, form
        self.measure, self.scale, self.peer, self.peerWhat = measure, scale, peer, peerWhat
        self.goal, self.goalText, self.peerScale, self.ratioGoal = goal, goalText, peerScale, ratioGoal
        # Cases that disturb one another (a frame drawn moves the editor's gizmo) run in their order.
        self.inOrder = inOrder


# Times from Google Benchmark come in each case's own unit (its ->Unit()): the scales below turn it
# into the unit shown.
ROWS = [
    Row("memory manager", "memoryBench", "Churn/Memory/real_time/threads:4", "4 threads, churn", "%.1f ns an operation",
        measure="perItem", peer="Churn/malloc/real_time/threads:4", peerWhat="glibc `malloc`"),
    Row("zip volumes", "zipBench", "BM_ResourceManager/real_time", "82 members, 103 MB, every member read",
        "%.0f ms", measure="real", peer="BM_Unzip/real_time", peerWhat="`unzip -p`, a process a pass"),
    Row("bitmaps", "bitmapBench", "decodePng", "2048² PNG decode, processor time", "%.1f ms",
        peer="libpngPng", peerWhat="libpng's own reader, same process"),
    Row("bitmaps", "bitmapBench", "decodeJpeg", "2048² JPEG decode, processor time", "%.1f ms",
        peer="libjpegJpeg", peerWhat="libjpeg's own reader, same process"),
    Row("fonts", "fontBench", "readCacheAscii", "95 glyphs from the `.uft` cache", "%.0f µs",
        peer="rasteriseAscii", peerWhat="FreeType rasterising"),
    Row("math kernels", "mathBench", "matrixMultiply/selected", "4x4 multiply, SSE", "%.1f ns", measure="perItem",
        peer="matrixMultiply/portable", peerWhat="portable C"),
    Row("container queries", "containerBench", "findObjects/bins", "32-unit box query among 10,000 objects",
        "%.2f µs", scale=1e-3, peer="findObjects/scan", peerWhat="testing every object"),
    Row("container queries", "containerBench", "castRays/shortBins", "100-unit ray among 10,000 objects",
        "%.2f µs", scale=1e-3, peer="castRays/shortScan", peerWhat="testing every object"),
    Row("terrain ray casts", "terrainBench", "gridLevelWalk", "a ray over the block by its grid levels",
        "%.0f ns", measure="perItem", peer="squareBySquare", peerWhat="square-by-square walk"),
    Row("interior ray casts", "interiorBench", "rayCastBSP", "a ray through the BSP", "%.0f ns", measure="perItem",
        peer="rayCastEverySurface", peerWhat="every surface tested"),
    Row("shape hull ray casts", "shapeInstanceBench", "hullRayCast", "a ray against the hulls", "%.0f ns", measure="perItem",
        peer="everyTriangle", peerWhat="every triangle tested"),
    Row("shape loading", "shapeLoadBench", "shapeLoad", "50,000 vertices", "%.0f µs",
        peer="fileRead", peerWhat="reading the file's bytes"),
    Row("server tick", "gameTickBench", "serverTick/clients:1", "1,000 shapes, 64 of them driven by clients' moves",
        "%.0f µs"),
    Row("gameplay", "gameplayBench", "wholeSet", "500 items at rest, 50 bouncing, 100 projectiles", "%.0f µs",
        peer="bareObjects/650", peerWhat="650 bare game objects"),
    Row("ghosting", "netGhostBench", "ghosting/1000/64/1/iterations:1000/manual_time",
        "64 clients × 1000 moving ghosts, highest rate", "%.2f ms a tick", measure="real", goal=(8.0, "below"), goalText="25 % of a core: 8 ms a tick"),
    Row("particles", "particleBench", "advance", "10,000 particles advanced", "%.0f µs"),
    Row("particles", "particleBench", "frame/1/real_time", "10,000 particles drawn by their emitter", "%.1f ms",
        measure="real", peer="frame/2/real_time", peerWhat="the same quads from one vertex array"),
    Row("explosions", "explosionBench", "BM_DebrisBouncingFrame", "1,000 bouncing debris, a frame", "%.0f µs",
        peer="BM_BareRayCastsOfTheSameSegments", peerWhat="the bare ray casts they make"),
    Row("precipitation", "precipitationBench", "advance", "5,000 drops, a tick", "%.0f µs"),
    Row("precipitation", "precipitationBench", "frame/1/real_time", "5,000 drops drawn", "%.1f ms", measure="real",
        peer="frame/2/real_time", peerWhat="the same quads drawn raw"),
    Row("rigid bodies", "rigidBench", "cratesHeaping", "64 crates heaping, a tick", "%.0f µs",
        goal=(2560.0, "below"), goalText="8 % of a core: 2,560 µs a tick"),
    Row("players", "playerBench", "botsAndShapes/1", "64 walking bots beside 64 shapes, a tick", "%.0f µs",
        goal=(1600.0, "below"), goalText="5 % of a core: 1,600 µs a tick"),
    Row("foliage", "foliageBench", "frame/1/real_time", "50,000 sprites, view 60, a frame", "%.1f ms", measure="real",
        peer="frame/2/real_time", peerWhat="`UseCulling` off"),
    Row("terraformer", "terraformerBench", "BM_ErodeThermal", "50 thermal erosion passes on 256²", "%.0f ms",
        peer="BM_PlainStencil", peerWhat="a plain 3 × 3 stencil"),
    Row("vehicles", "vehicleBench", "carsHoversFlyersAndShapes", "16 AI cars, 8 hovercraft, 8 flyers, a tick",
        "%.0f µs", goal=(1600.0, "below"), goalText="5 % of a core: 1,600 µs a tick"),
    Row("terrain editor", "terrainEditBench", "BM_SoftRaiseTick", "40 × 40 soft raise, a tick", "%.0f µs",
        peer="BM_PlainLoopBrush", peerWhat="a plain `setHeight` loop"),
    Row("world editor", "worldEditorBench", "BM_MouseMove", "a mouse move over 10,000 boxes", "%.0f µs",
        peer="BM_BareRenderedRay", peerWhat="the bare rendered-ray cast", inOrder=True),
    Row("path graph", "pathGraphBench", "BM_Compile/16", "compiling a 256-node graph", "%.1f ms",
        peer="BM_DijkstraFromEachGoal/16", peerWhat="a Dijkstra search from each goal"),
    Row("server tick", "gameTickBench", "serverTick/clients:0", "1,000 shapes, no clients", "%.0f µs"),
    Row("gameplay", "gameplayBench", "restingItems", "500 items at rest", "%.1f µs",
        peer="bareObjects/500", peerWhat="500 bare game objects"),
    Row("audio", "audioBench", "nullDriver", "a simulated second: 16 moving 3D loops, 60 listener updates",
        "%.2f ms", goal=(20.0, "below"), goalText="2 % of a core: 20 ms", peer="stubs", peerWhat="OpenAL stubbed"),
    Row("script compiler", "compilerBench", "BM_DistinctGlobals/100000", "100,000 assignments to distinct globals",
        "%.0f ms"),
    Row("interpreter", "interpreterBench", "BM_CompileAndRun", "a script compiled and run", "%.1f µs", scale=1e-3),
    Row("terrain blender", "terrainBench", "blendSSE2", "a texture square blended, SSE2", "%.1f µs",
        peer="blendPlain", peerWhat="portable C"),
    Row("interior zones", "interiorBench", "zoneTraversal", "a step through the zones", "%.0f ns", measure="perItem",
        peer="everyZone", peerWhat="every zone"),
    Row("shape animation", "shapeInstanceBench", "nodeAnimation", "a shape's nodes animated", "%.3f ms"),
    Row("2D drawing", "dglBench", "dglTexturedQuads/real_time", "1000 64² textured quads, 640 × 480", "%.1f ms",
        peer="rawTexturedQuads/real_time", peerWhat="raw GL"),
    Row("texture upload", "textureUploadBench", "managerMipChain", "512² RGB mip chain built and uploaded",
        "%.2f ms", peer="rawMipChain", peerWhat="a chain given to `glTexImage2D`"),
    Row("scene graph", "sceneBench", "renderAndDraw/real_time", "1,000 boxes through the scene graph", "%.1f ms",
        scale=1e-3, peer="rawBoxes/real_time", peerWhat="1,000 boxes in raw GL"),
    Row("sky and water", "skyWaterBench", "skyAndWaterFrame/real_time", "sky and water, 800 × 600", "%.1f ms",
        peer="emptyFrame/real_time", peerWhat="an empty frame"),
    Row("terrain render", "terrainRenderBench", "terrainLevelOfDetail/0/real_time",
        "256² block by level of detail, first camera", "%.1f ms", peer="terrainFullDetail/0/real_time",
        peerWhat="full detail"),
    Row("lighting", "lightingBench", "frame/1/real_time", "200 crates, sun and 8 lamps, light manager on",
        "%.2f ms", peer="frame/0/real_time", peerWhat="lights off", ratioGoal=1.3),
    Row("shape render", "shapeRenderBench", "frame/1/real_time", "the crates through the game's shape render",
        "%.2f ms", peer="frame/0/real_time", peerWhat="the light manager off"),
    Row("shadows", "shadowBench", "frame/1/real_time", "20 crates with shadows", "%.2f ms",
        peer="frame/0/real_time", peerWhat="no shadows", ratioGoal=1.5),
    Row("video", "videoBench", "frameWithVideo/min_time:2.000", "a 320 × 240 Theora video at 640 × 480, a frame",
        "%.2f ms", peer="frameWithoutVideo/min_time:2.000", peerWhat="no picture", ratioGoal=1.2),
    Row("scene lighting", "sceneLightingBench", "loadFromCache/iterations:10", "a lit mission from its cache file",
        "%.1f ms", peer="relight/iterations:3", peerWhat="relighting it"),
    Row("static shapes ghosted", "shapeGhostBench", "shapesBesideBare/32/iterations:1000/manual_time",
        "1,000 windmills, 64 clients: server time against bare objects", "%.2f", measure="ratio"),
    Row("world editor overlay", "worldEditorBench", "BM_Overlay", "icons and names of 10,000 boxes, a frame",
        "%.0f µs", peer="BM_SameDrawsDirect", peerWhat="the same draws issued directly"),
    Row("terrain editor", "terrainEditBench", "BM_SmoothBlock", "whole-block smooth", "%.1f ms",
        peer="BM_PlainLoopBlock", peerWhat="a plain loop and one `updateGrid`"),
    Row("first frame", "firstFrameBench", "firstFrame/iterations:20/manual_time",
        "a fresh process to its first presented frame", "%.0f ms", measure="real",
        goal=(300.0, "below"), goalText="0.3 s"),
]


def run(command, **kw):
    return subprocess.run(command, check=True, **kw)


def load():
    return os.getloadavg()[0]


def commit():
    head = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short=8", "HEAD"], capture_output=True, text=True)
    dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True)
    return head.stdout.strip() + (" (with changes)" if dirty.stdout.strip() else "")


def build(folder, programs, withKavrel):
    if not os.path.exists(os.path.join(folder, "build.ninja")):
        run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG", "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG",
             "-DKAVREL_SANITIZE=OFF", "-DKAVREL_SYSTEM_ALLOCATOR=OFF", "-DKAVREL_BUILD_BENCH=ON",
             "-DKAVREL_BUILD_TESTS=OFF"])
    targets = ["bench_" + p for p in programs] + (["kavrel", "demoContent", "demoTerrain", "demoInteriors"]
                                                  if withKavrel else [])
    run(["cmake", "--build", folder, "--target"] + targets)


def spread(values, form):
    values = sorted(values)
    median = statistics.median(values)
    low, high, mid = form % values[0], form % values[-1], form % median
    return mid if low == high else "%s (%s to %s)" % (mid, low, high)


def bare(form):
    return re.sub(r"^[^%]*(%[^a-z]*[a-z]).*$", r"\1", form)


class Program:
    """One benchmark program's run: each case's values by round, and the load while it ran."""

    def __init__(self, name, cases, rounds, cpu, inOrder=False):
        self.name = name
        binary = os.path.join(args.build, "bench", "bench_" + name)
        filt = "^(" + "|".join(re.escape(c.split("/real_time")[0].split("/manual_time")[0].split("/iterations")[0])
                               for c in cases) + ")(/|$)"
        out = os.path.join(args.build, "runAll-%s.json" % name)
        command = ["taskset", "-c", cpu, binary, "--benchmark_repetitions=%d" % rounds,
                   "--benchmark_enable_random_interleaving=%s" % ("false" if inOrder else "true"),
                   "--benchmark_out_format=json",
                   "--benchmark_out=" + out, "--benchmark_filter=" + filt]
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", LP_NUM_THREADS="0", ALSOFT_DRIVERS="null")
        before = load()
        started = time.time()
        result = subprocess.run(command, capture_output=True, text=True, env=env, cwd=args.build)
        self.seconds = time.time() - started
        self.loads = (before, load())
        if result.returncode != 0:
            sys.exit("bench_%s failed (%d):\n%s" % (name, result.returncode, result.stderr[-3000:]))
        with open(out) as f:
            report = json.load(f)
        self.values = {}
        for entry in report["benchmarks"]:
            if entry.get("run_type") != "iteration":
                continue
            if entry.get("error_occurred"):
                sys.exit("bench_%s: %s: %s" % (name, entry["name"], entry.get("error_message")))
            self.values.setdefault(entry["name"], []).append(entry)

    def measure(self, case, row):
        entries = self.values.get(case)
        if not entries:
            sys.exit("bench_%s ran no case %s (it has: %s)" % (self.name, case, ", ".join(sorted(self.values))))
        entries = sorted(entries, key=lambda e: e.get("repetition_index", 0))
        if row.measure in ("cpu", "real"):
            return [e[row.measure + "_time"] * row.scale for e in entries]
        if row.measure == "perItem":
            # Processor time of one item in ns, for the cases that time a batch an iteration.
            return [1e9 / e["items_per_second"] * row.scale for e in entries]
        return [e[row.measure] * row.scale for e in entries]


def googleRows(rows, rounds, cpu):
    lines = []
    programs, inOrder = {}, set()
    for row in rows:
        programs.setdefault(row.program, []).extend([row.case] + ([row.peer] if row.peer else []))
        if row.inOrder:
            inOrder.add(row.program)
    results = {}
    for name, cases in programs.items():
        print("bench_%s ..." % name, file=sys.stderr, flush=True)
        results[name] = Program(name, cases, rounds, cpu, name in inOrder)
    for row in rows:
        p = results[row.program]
        ours = p.measure(row.case, row)
        figure = row.what + ": " + row.form.replace(bare(row.form), spread(ours, bare(row.form)), 1)
        peer = ratio = ""
        if row.peer:
            theirs = [v * row.peerScale for v in p.measure(row.peer, row)]
            peer = row.peerWhat + ": " + row.form.replace(bare(row.form), spread(theirs, bare(row.form)), 1)
            ratio = spread([a / b for a, b in zip(ours, theirs) if b > 0], "%.2f")
        if row.ratioGoal:
            ratios = sorted(a / b for a, b in zip(ours, theirs) if b > 0)
            if statistics.median(ratios) > row.ratioGoal:
                ratio += " **goal %.1f missed**" % row.ratioGoal
            else:
                ratio += " (goal %.1f)" % row.ratioGoal
        if row.goal:
            limit, way = row.goal
            met = statistics.median(ours) < limit if way == "below" else statistics.median(ours) > limit
            peer = "goal: %s%s" % (row.goalText, "" if met else ", **goal missed**") + ("; " + peer if peer else "")
        lines.append((row.area, figure, peer, ratio, "%.1f to %.1f" % (min(p.loads), max(p.loads))))
    return lines


def scriptRows(rounds, cpu):
    """Every script program against Lua by processor time, best of `rounds`; the range names its ends."""
    env = dict(os.environ, RUNS=str(rounds))
    before = load()
    result = subprocess.run(["taskset", "-c", cpu, os.path.join(HERE, "script", "run.sh"),
                             os.path.join(args.build, "kavrel")], capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.exit("bench/script/run.sh failed:\n" + result.stderr[-3000:])
    ratios = {}
    for line in result.stdout.splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) >= 4 and re.match(r"^[0-9.]+$", cells[3]):
            ratios[cells[0]] = (float(cells[3]), cells[1], cells[2])
    loads = "%.1f to %.1f" % (min(before, load()), max(before, load()))
    rest = {k: v for k, v in ratios.items() if k not in ("compile", "names")}
    low = min(rest, key=lambda k: rest[k][0])
    high = max(rest, key=lambda k: rest[k][0])
    lines = [("script interpreter", "%d programs, processor time, best of %d" % (len(rest), rounds),
              "Lua 5.4", "%.2f (`%s`%s) to %.2f (`%s`)" % (
                  rest[low][0], low, ", quadratic in Lua" if low.startswith("concat") else "", rest[high][0], high),
              loads)]
    for name, what in (("compile", "`compile`: 100,000 statements"), ("names", "`names`: 100,000 named objects")):
        if name in ratios:
            lines.append(("script compiler" if name == "compile" else "named objects",
                          "%s, %s ms" % (what, ratios[name][1]), "Lua 5.4, %s ms" % ratios[name][2],
                          "%.2f" % ratios[name][0], loads))
    return lines


def demoRows(rounds):
    """The demo's dedicated server, idle and with 16 clients (bench/demoBench.py)."""
    before = load()
    result = subprocess.run([sys.executable, os.path.join(HERE, "demoBench.py"), args.build, "--only", "server",
                             "--runs", str(rounds)], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("bench/demoBench.py failed:\n" + result.stdout[-2000:] + result.stderr[-2000:])
    lines = []
    goals = {"idle": 2.0, "16 clients": 5.0}
    for match in re.finditer(r"dedicated server, (idle|\d+ clients): (.*?) % of a core", result.stdout):
        name, text = match.groups()
        numbers = [float(n) for n in re.findall(r"[0-9.]+", text)]
        median = numbers[-1] if "median" in text else numbers[0]
        goal = goals.get(name)
        verdict = "" if goal is None or median <= goal else ", **goal missed**"
        lines.append(("demo server", "the valley's dedicated server, %s: %s %% of a core" % (name, text),
                      "goal: %g %%%s" % (goal, verdict) if goal else "", "",
                      "%.1f to %.1f" % (min(before, load()), max(before, load()))))
    return lines


def main():
    global args
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", default=str(os.cpu_count() - 1), help="the processor to pin to")
    parser.add_argument("--only", default="", help="programs to run, by name (e.g. bitmapBench,zipBench)")
    parser.add_argument("--long", action="store_true", help="the script, demo and game figures too")
    parser.add_argument("--readme", action="store_true", help="write the table into bench/README.md")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    rows = [r for r in ROWS if not args.only or r.program in args.only.split(",")]
    build(args.build, sorted({r.program for r in rows}), args.long)

    date = time.strftime("%Y-%m-%d")
    with open("/proc/cpuinfo") as f:
        model = re.search(r"model name\s*:\s*(.*)", f.read()).group(1).strip()
    lines = googleRows(rows, args.rounds, args.cpu)
    if args.long:
        lines += scriptRows(args.rounds, args.cpu)
        lines += demoRows(args.rounds)

    table = ["Made by `bench/runAll.py%s` on %s, %d rounds, pinned to one processor of %d (%s), commit %s. "
             "Figures are medians with the spread over the rounds in brackets; a ratio below 1 is faster "
             "than the peer." % (" --long" if args.long else "", date, args.rounds, os.cpu_count(), model, commit()),
             "",
             "| area | figure | peer or goal | ratio | load |",
             "| --- | --- | --- | --- | --- |"]
    table += ["| %s | %s | %s | %s | %s |" % line for line in lines]
    text = "\n".join(table) + "\n"
    print(text)
    if args.readme:
        path = os.path.join(HERE, "README.md")
        with open(path) as f:
            readme = f.read()
        begin, end = "<!-- summary: bench/runAll.py -->\n", "<!-- end of summary -->\n"
        if begin not in readme or end not in readme:
            sys.exit("bench/README.md has no summary markers")
        head, rest = readme.split(begin, 1)
        _, tail = rest.split(end, 1)
        with open(path, "w") as f:
            f.write(head + begin + text + end + tail)


if __name__ == "__main__":
    main()
