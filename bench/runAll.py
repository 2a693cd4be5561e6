#!/usr/bin/env python3
"""Runs every benchmark behind the tables of bench/README.md and writes them.

Each benchmark program runs its cases --rounds times, one case of each round after another in a
random order (so a case and its peer share each round's load), pinned to one processor, each case
timed after a warm-up; a row gives the median with its spread over the rounds, the load average
while its program ran, the date and the commit, and a goal is judged on the median. A program that
fails, reports an error in any case or times too few iterations fails the run, and nothing it
measured is written. A goal missed is marked in its row, and the run ends with a sentence for each
and exit status 1 once the tables are printed (and written). The growth table times the costs that grew too fast at two sizes.

Usage: bench/runAll.py [--build build/bench] [--rounds 5] [--cpu N] [--jobs 3] [--build-cpus LIST]
                       [--only name,...] [--long] [--readme]

Without --long: every benchmark program (the summary and growth tables, about 15 minutes on an
8-core machine). With --long: the script programs against Lua and the demo's own figures (its start
to the first world frame, its frame rate, its dedicated server idle and with 16 clients), about 6
minutes. --readme replaces that run's table in bench/README.md (between its markers).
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


# Every case is warmed up for this many seconds before its first round (Google Benchmark warms a case
# once, not every round), then each round timed over at least MIN_ITERATIONS iterations unless its row
# says otherwise. The warm-up pays what a process pays once: llvmpipe compiling a GL case's shaders,
# first fills of lazily built data; those stay paid for the later rounds. A warm-up before every
# round would add half a second a case a round (some 100 cases: minutes to the run) only to warm
# caches that the round's other cases evict from a case and its peer alike.
WARM_UP_S = 0.5
MIN_ITERATIONS = 3


class Row:
    """One summary row: `case` of bench_`program`, its `peer` case, and how to show them.

    `measure` is "cpu" (processor time of the benchmark's thread), "real" (wall time, for the GL
    and threaded cases that set it) or a counter's name; `scale` turns the measure's unit into the
    one shown in `form`. `goal` is (limit, "below" or "above"), compared with the median of what is
    shown. `peerScale` divides the peer before the ratio (a peer that does more of the same work).
    A peer with `otherWork` does not do the row's work: it is shown for scale, with no ratio.
    `minIterations` is the fewest timed iterations a round may rest on (after the warm-up).
    `worst` is (counter, most, text, form): a bound the row's goal sets on a counter of the case in
    every round, not only in the median (a staleness the goal says is never exceeded)."""

    def __init__(self, area, program, case, what, form, measure="cpu", scale=1.0, peer=None, peerWhat="",
                 goal=None, goalText="", peerScale=1.0, ratioGoal=None, inOrder=False, otherWork=False,
                 minIterations=MIN_ITERATIONS, worst=None):
        self.area, self.program, self.case, self.what, self.form = area, program, case, what, form
        self.worst = worst
        self.measure, self.scale, self.peer, self.peerWhat = measure, scale, peer, peerWhat
        self.goal, self.goalText, self.peerScale, self.ratioGoal = goal, goalText, peerScale, ratioGoal
        self.otherWork, self.minIterations = otherWork, minIterations
        # Cases that disturb one another (a frame drawn moves the editor's gizmo) run in their order.
        self.inOrder = inOrder


# Times from Google Benchmark come in each case's own unit (its ->Unit()): the scales below turn it
# into the unit shown.
ROWS = [
    Row("memory manager", "memoryBench", "Churn/Memory/real_time/threads:4", "4 threads, churn", "%.1f ns an operation",
        measure="perItem", peer="Churn/malloc/real_time/threads:4", peerWhat="glibc `malloc`"),
    Row("zip volumes", "zipBench", "BM_ResourceManager/min_time:3.000/real_time", "82 members, 103 MB, every member read",
        "%.0f ms", measure="real", peer="BM_Unzip/min_time:3.000/real_time", peerWhat="`unzip -p`, a process a pass"),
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
        peer="bareObjects/650", peerWhat="650 bare game objects ticking", otherWork=True),
    Row("ghosting", "netGhostBench", "ghosting/1000/64/1/iterations:1000/manual_time",
        "64 clients × 1000 moving ghosts, highest rate", "%.2f ms a tick", measure="real", goal=(8.0, "below"),
        goalText="25 % of a core: 8 ms a tick",
        worst=("staleMaxMs", 1000.0, "every change within 1 s", "the oldest change a client lacked: %.0f ms")),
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
    Row("path graph", "pathGraphBench", "BM_Compile/16/min_time:1.200", "compiling a 256-node graph", "%.1f ms",
        # A compile takes about a second on a loaded machine: one may fill its 1.2 s round.
        peer="BM_DijkstraFromEachGoal/16", peerWhat="a Dijkstra search from each goal", minIterations=1),
    Row("server tick", "gameTickBench", "serverTick/clients:0", "1,000 shapes, no clients", "%.0f µs"),
    Row("gameplay", "gameplayBench", "restingItems", "500 items at rest", "%.1f µs",
        peer="bareObjects/500", peerWhat="500 bare game objects ticking", otherWork=True),
    Row("audio", "audioBench", "nullDriver", "a simulated second: 16 moving 3D loops, 60 listener updates",
        "%.2f ms", goal=(20.0, "below"), goalText="2 % of a core: 20 ms", peer="stubs", peerWhat="OpenAL stubbed",
        otherWork=True),
    Row("script compiler", "compilerBench", "BM_DistinctGlobals/100000", "100,000 assignments to distinct globals",
        "%.0f ms"),
    Row("interpreter", "interpreterBench", "BM_CompileAndRun", "a script compiled and run", "%.1f µs", scale=1e-3),
    Row("terrain blender", "terrainBench", "blendSSE2", "a texture square blended, SSE2", "%.1f µs",
        peer="blendPlain", peerWhat="portable C"),
    Row("interior zones", "interiorBench", "zoneTraversal", "a step through the zones, the visible ones drawn",
        "%.0f ns", measure="perItem", peer="everyZone", peerWhat="every zone's surfaces listed, no traversal",
        otherWork=True),
    Row("shape animation", "shapeInstanceBench", "nodeAnimation", "a shape's nodes animated", "%.3f ms"),
    Row("2D drawing", "dglBench", "dglTexturedQuads/real_time", "1000 64² textured quads, 640 × 480", "%.1f ms",
        peer="rawTexturedQuads/real_time", peerWhat="raw GL"),
    Row("texture upload", "textureUploadBench", "managerMipChain", "512² RGB mip chain built and uploaded",
        "%.2f ms", peer="rawMipChain", peerWhat="a chain given to `glTexImage2D`"),
    Row("scene graph", "sceneBench", "renderAndDraw/real_time", "1,000 boxes through the scene graph", "%.1f ms",
        scale=1e-3, peer="rawBoxes/real_time", peerWhat="1,000 boxes in raw GL"),
    Row("sky and water", "skyWaterBench", "skyAndWaterFrame/real_time", "sky and water, 800 × 600", "%.1f ms",
        peer="emptyFrame/real_time", peerWhat="an empty frame", otherWork=True),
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
        "%.1f ms", peer="relight/iterations:3", peerWhat="relighting it", otherWork=True),
    Row("static shapes ghosted", "shapeGhostBench", "shapesBesideBare/32/iterations:1000/manual_time",
        "1,000 windmills, 64 clients: server time against bare objects", "%.2f", measure="ratio"),
    Row("world editor overlay", "worldEditorBench", "BM_Overlay", "icons and names of 10,000 boxes, a frame",
        # A frame of 10,000 names on a slow or loaded machine may fill its round alone.
        "%.0f µs", peer="BM_SameDrawsDirect", peerWhat="the same draws issued directly", minIterations=1),
    Row("terrain editor", "terrainEditBench", "BM_SmoothBlock", "whole-block smooth", "%.1f ms",
        peer="BM_PlainLoopBlock", peerWhat="a plain loop and one `updateGrid`"),
    Row("first frame", "firstFrameBench", "firstFrame/iterations:20/manual_time",
        "a fresh process to its first presented frame: the platform and the display started, no scripts "
        "or content (the demo's start to its first world frame is a `--long` row)", "%.0f ms", measure="real",
        goal=(300.0, "below"), goalText="0.3 s"),
]


class Growth:
    """A cost measured at two sizes in one run (`small` and `large`, cases of bench_`program`), its
    growth taken round by round. `units` (small, large) divides each figure first (a cost per client);
    `factor` is how many times the size grows. The goal is "linear" (at most 1.25 times `factor` when
    the cost is not divided, 1.25 when it is: flat per unit) or the growth of the peer cases over the
    same sizes (at most 1.25 times theirs). With `inTurn`, a pair of counters (small, large), both
    sizes come from one case that times them in turn within each round (`small` names it, `large` is
    not used), so that the machine's drift during the round falls on both alike; the counters are a
    cost per unit, judged flat."""

    def __init__(self, cost, program, small, large, sizes, form, factor, measure="cpu", scale=1.0, units=None,
                 peerSmall=None, peerLarge=None, peerWhat="", minIterations=MIN_ITERATIONS, inTurn=None):
        self.cost, self.program, self.small, self.large, self.sizes = cost, program, small, large, sizes
        self.form, self.factor, self.measure, self.scale, self.units = form, factor, measure, scale, units
        self.peerSmall, self.peerLarge, self.peerWhat = peerSmall, peerLarge, peerWhat
        self.minIterations, self.inTurn = minIterations, inTurn
        self.peer = None
        self.inOrder = False

    def cases(self):
        if self.inTurn:
            return [self.small]
        return [self.small, self.large] + ([self.peerSmall, self.peerLarge] if self.peerSmall else [])


GROWTH = [
    # Both client counts in one case, in turn a block of ticks each on one processor: timed minutes
    # apart, the two sizes' ratio carried the machine's drift between them.
    Growth("ghosting, a client's share of the server's tick (1,000 moving ghosts, highest rate)", "netGhostBench",
           "ghostingInTurn/1000/16/160/1/iterations:20/manual_time", None,
           "16 → 160 clients", "%.1f µs", 10, inTurn=("smallUs", "largeUs")),
    Growth("ghosting, a client's share of the server's tick (1,000 moving ghosts, highest rate)", "netGhostBench",
           "ghostingInTurn/1000/16/64/1/iterations:20/manual_time", None,
           "16 → 64 clients", "%.1f µs", 4, inTurn=("smallUs", "largeUs")),
    Growth("script compiler, `$name<i> = <i>;` with distinct names", "compilerBench", "BM_DistinctGlobals/10000",
           "BM_DistinctGlobals/100000", "10,000 → 100,000 statements", "%.1f ms", 10),
    Growth("path graph compile (a grid, links both ways)", "pathGraphBench", "BM_Compile/10/min_time:1.200", "BM_Compile/32/min_time:1.200",
           "100 → 1,024 nodes", "%.1f ms", 10.24, peerSmall="BM_DijkstraFromEachGoal/10",
           peerLarge="BM_DijkstraFromEachGoal/32", peerWhat="a Dijkstra search from each goal", minIterations=1),
]


# A sentence for each goal the run missed: printed, and the run fails, after the tables.
MISSED = []


def judge(met, sentence):
    if not met:
        MISSED.append(sentence)
    return met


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
    targets = ["bench_" + p for p in programs] + (["kavrel", "bench_scriptRun", "demoContent", "demoTerrain", "demoInteriors"]
                                                  if withKavrel else [])
    # Pinned and with a job limit, as the benchmarks are: the build leaves the rest of the machine alone.
    run(["taskset", "-c", args.buildCpus, "cmake", "--build", folder, "-j", str(args.jobs), "--target"] + targets)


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
                   "--benchmark_min_warmup_time=%g" % WARM_UP_S,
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

    def measure(self, case, row, counter=None):
        """The case's figure of each round: `counter`, else the row's measure."""
        entries = self.values.get(case)
        if not entries:
            sys.exit("bench_%s ran no case %s (it has: %s)" % (self.name, case, ", ".join(sorted(self.values))))
        entries = sorted(entries, key=lambda e: e.get("repetition_index", 0))
        fewest = min(e["iterations"] for e in entries)
        if fewest < row.minIterations:
            sys.exit("bench_%s: %s timed %d iterations in a round, fewer than the %d a median needs" % (
                self.name, case, fewest, row.minIterations))
        measure = counter or row.measure
        if measure in ("cpu", "real"):
            return [e[measure + "_time"] * row.scale for e in entries]
        if measure == "perItem":
            # Processor time of one item in ns, for the cases that time a batch an iteration.
            return [1e9 / e["items_per_second"] * row.scale for e in entries]
        return [e[measure] * row.scale for e in entries]


def runPrograms(rows, rounds, cpu):
    """Each program the rows (summary and growth) name, run once with all their cases."""
    programs, inOrder = {}, set()
    for row in rows:
        cases = row.cases() if isinstance(row, Growth) else [row.case] + ([row.peer] if row.peer else [])
        programs.setdefault(row.program, []).extend(cases)
        if row.inOrder:
            inOrder.add(row.program)
    results = {}
    for name, cases in programs.items():
        print("bench_%s ..." % name, file=sys.stderr, flush=True)
        results[name] = Program(name, cases, rounds, cpu, name in inOrder)
    return results


def loads(p):
    return "%.1f to %.1f" % (min(p.loads), max(p.loads))


def googleRows(rows, results):
    lines = []
    for row in rows:
        p = results[row.program]
        ours = p.measure(row.case, row)
        figure = row.what + ": " + row.form.replace(bare(row.form), spread(ours, bare(row.form)), 1)
        peer = ratio = ""
        if row.peer:
            theirs = [v * row.peerScale for v in p.measure(row.peer, row)]
            peer = row.peerWhat + ": " + row.form.replace(bare(row.form), spread(theirs, bare(row.form)), 1)
            if row.otherWork:
                peer = "scale, not a peer (other work): " + peer
            else:
                ratio = spread([a / b for a, b in zip(ours, theirs) if b > 0], "%.2f")
        if row.ratioGoal:
            ratios = sorted(a / b for a, b in zip(ours, theirs) if b > 0)
            if not judge(statistics.median(ratios) <= row.ratioGoal,
                         "%s (%s): the ratio to %s is %.2f, over its goal of %.1f." % (
                             row.area, row.what, row.peerWhat, statistics.median(ratios), row.ratioGoal)):
                ratio += " **goal %.1f missed**" % row.ratioGoal
            else:
                ratio += " (goal %.1f)" % row.ratioGoal
        if row.goal:
            limit, way = row.goal
            met = statistics.median(ours) < limit if way == "below" else statistics.median(ours) > limit
            judge(met, "%s (%s): %s, %s the goal: %s." % (
                row.area, row.what, row.form % statistics.median(ours), "not below" if way == "below" else "not above",
                row.goalText))
            peer = "goal: %s%s" % (row.goalText, "" if met else ", **goal missed**") + ("; " + peer if peer else "")
        if row.worst:
            counter, most, text, form = row.worst
            values = p.measure(row.case, row, counter)
            met = judge(max(values) <= most, "%s (%s): %s in a round, so not %s." % (
                row.area, row.what, form % max(values), text))
            figure += "; " + form.replace(bare(form), spread(values, bare(form)), 1)
            peer = (peer + "; " if peer else "") + "goal: %s%s" % (text, "" if met else ", **goal missed**")
        lines.append((row.area, figure, peer, ratio, loads(p)))
    return lines


def growthRows(rows, results):
    """| cost | sizes | small | large | growth | goal | load |, each growth the median of the rounds'."""
    lines = []
    for row in rows:
        p = results[row.program]
        if row.inTurn:
            small, large = (p.measure(row.small, row, counter) for counter in row.inTurn)
        else:
            small, large = p.measure(row.small, row), p.measure(row.large, row)
        if row.units:
            small = [v / row.units[0] for v in small]
            large = [v / row.units[1] for v in large]
        growth = [b / a for a, b in zip(small, large) if a > 0]
        growthForm = "%.1fx"
        if row.peerSmall:
            peerGrowth = [b / a for a, b in zip(p.measure(row.peerSmall, row), p.measure(row.peerLarge, row))
                          if a > 0]
            limit = 1.25 * statistics.median(peerGrowth)
            goal = "%s: %s; at most 1.25 times that" % (row.peerWhat, spread(peerGrowth, "%.1fx"))
        elif row.units or row.inTurn:
            # An in-turn case's counters are each size's cost per unit already.
            limit = 1.25
            goal = "flat: at most 1.25x"
            # A tenth is too coarse beside a limit of 1.25.
            growthForm = "%.2fx"
        else:
            limit = 1.25 * row.factor
            goal = "linear: at most %.1fx" % limit
        if not judge(statistics.median(growth) <= limit, "%s, %s: grew %.2fx, over its goal (%s)." % (
                row.cost, row.sizes, statistics.median(growth), goal)):
            goal += ", **goal missed**"
        form = bare(row.form)
        lines.append((row.cost, row.sizes, row.form.replace(form, spread(small, form), 1),
                      row.form.replace(form, spread(large, form), 1), spread(growth, growthForm), goal, loads(p)))
    return lines


def scriptRows(rounds, cpu):
    """Every script program against Lua by processor time, each side the median of `rounds` runs; the
    range names its ends."""
    env = dict(os.environ, RUNS=str(rounds), PICK="median")
    before = load()
    result = subprocess.run(["taskset", "-c", cpu, os.path.join(HERE, "script", "run.sh"),
                             os.path.join(args.build, "bench", "bench_scriptRun")], capture_output=True, text=True, env=env)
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
    lines = [("script interpreter", "%d programs, processor time, each side the median of %d runs" % (len(rest), rounds),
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
    """The demo (bench/demoBench.py): its start to the first world frame and its frame rate, `rounds`
    programs, then its dedicated server's share of a core, idle and with 16 clients, `rounds` windows
    of 20 s each. The processes are not pinned: the server and its clients run as players run them."""
    out = os.path.join(args.build, "runAll-demo.json")
    result = subprocess.run([sys.executable, os.path.join(HERE, "demoBench.py"), args.build, "--runs", str(rounds),
                             "--json", out], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("bench/demoBench.py failed:\n" + result.stdout[-2000:] + result.stderr[-2000:])
    with open(out) as f:
        demo = json.load(f)
    frameLoads = spread(demo["frameLoads"], "%.1f")
    lines = [("demo start", "the demo's start to its first world frame (`-fly`, 800 × 600, the valley's scripts "
              "and content loaded): " + spread(demo["firstWorldFrame"], "%.2f") + " s", "", "", frameLoads),
             ("demo frames", "frames a second at 800 × 600, a 300-frame journal flight over the valley: "
              + spread(demo["framesPerSecond"], "%.1f"), "", "", frameLoads)]
    for key, name, goal in (("idle", "idle", 2.0), ("busy", "%d clients" % demo["clients"], 5.0)):
        shares = [v * 100 for v in demo[key]]
        verdict = "" if judge(statistics.median(shares) <= goal, "the demo's dedicated server, %s: %.2f %% of a core, "
                              "over its goal of %g %%." % (name, statistics.median(shares), goal)) else ", **goal missed**"
        lines.append(("demo server", "the valley's dedicated server, %s: %s %% of a core" % (name, spread(shares, "%.2f")),
                      "goal: %g %%%s" % (goal, verdict), "", spread(demo[key + "Loads"], "%.1f")))
    return lines


def main():
    global args
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpu", default=str(os.cpu_count() - 1), help="the processor to pin to")
    parser.add_argument("--jobs", type=int, default=3, help="the build's job limit")
    parser.add_argument("--build-cpus", dest="buildCpus", default="",
                        help="the processors the build is pinned to (default: the --jobs processors ending at --cpu)")
    parser.add_argument("--only", default="", help="programs to run, by name (e.g. bitmapBench,zipBench)")
    parser.add_argument("--long", action="store_true", help="the script, demo and game figures too")
    parser.add_argument("--readme", action="store_true", help="write the tables into bench/README.md")
    args = parser.parse_args()
    if args.rounds < 3:
        sys.exit("--rounds: a median needs 3 rounds or more")
    args.build = os.path.abspath(args.build)
    if not args.buildCpus:
        last = int(args.cpu.split(",")[-1].split("-")[-1])
        args.buildCpus = "%d-%d" % (max(0, last - args.jobs + 1), last)
    if args.readme and args.only:
        sys.exit("--readme writes whole tables: not with --only")
    # The long run is the rows that run the program itself; the short run every benchmark program.
    rows = [] if args.long else [r for r in ROWS if not args.only or r.program in args.only.split(",")]
    growth = [] if args.long else [r for r in GROWTH if not args.only or r.program in args.only.split(",")]
    started = time.time()
    build(args.build, sorted({r.program for r in rows + growth}), args.long)

    date = time.strftime("%Y-%m-%d")
    with open("/proc/cpuinfo") as f:
        model = re.search(r"model name\s*:\s*(.*)", f.read()).group(1).strip()
    results = runPrograms(rows + growth, args.rounds, args.cpu)
    lines = googleRows(rows, results)
    growthLines = growthRows(growth, results)
    if args.long:
        lines = scriptRows(args.rounds, args.cpu) + demoRows(args.rounds)
    minutes = (time.time() - started) / 60

    machine = "%d processors (%s)" % (os.cpu_count(), model)
    pinned = ("the script programs pinned to processor %s, the demo's processes not pinned" if args.long
              else "each program pinned to processor %s") % args.cpu
    table = ["Made by `bench/runAll.py%s%s` on %s in %.0f minutes (the build included), %d rounds, on %s, %s, "
             "commit %s. Figures are medians with the spread over the rounds in brackets; a ratio below 1 is "
             "faster than the peer; a goal is judged on the median." % (
                 " --long" if args.long else "", " --only " + args.only if args.only else "", date, minutes,
                 args.rounds, machine, pinned, commit()),
             "",
             "| area | figure | peer or goal | ratio | load |",
             "| --- | --- | --- | --- | --- |"]
    table += ["| %s | %s | %s | %s | %s |" % line for line in lines]
    if growthLines:
        table += ["",
                  "Growth, the same run (%s): each cost at two sizes, the growth taken round by round." % machine,
                  "",
                  "| cost | sizes | small | large | growth | goal | load |",
                  "| --- | --- | --- | --- | --- | --- | --- |"]
        table += ["| %s | %s | %s | %s | %s | %s | %s |" % line for line in growthLines]
    text = "\n".join(table) + "\n"
    print(text)
    if args.readme:
        path = os.path.join(HERE, "README.md")
        with open(path) as f:
            readme = f.read()
        which = "long" if args.long else "short"
        begin, end = "<!-- %s: bench/runAll.py -->\n" % which, "<!-- end of %s -->\n" % which
        if begin not in readme or end not in readme:
            sys.exit("bench/README.md has no %s markers" % which)
        head, rest = readme.split(begin, 1)
        _, tail = rest.split(end, 1)
        with open(path, "w") as f:
            f.write(head + begin + text + end + tail)
    if MISSED:
        sys.exit("Goals missed:\n" + "\n".join(MISSED))


if __name__ == "__main__":
    main()
