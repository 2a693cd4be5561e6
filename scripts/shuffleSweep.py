#!/usr/bin/env python3
"""Runs every gtest program of a build shuffled under many seeds and names each program and seed that
fails, with its first failing test. An order fault (a test that passes alone but fails after some
other test) shows only under the seeds that put the two in that order, so one shuffled run proves
little; fifty per program find most.

    scripts/shuffleSweep.py [build folder, default build/release] [--seeds 50] [--first-seed 1]
                            [--jobs 4] [--only test_console,test_gui] [--timeout 900] [--minutes M]

The programs and the folder each runs in are those ctest lists (every test whose command passes
--gtest_filter), run whole rather than one suite at a time. A failed run's output is kept in
<build>/shuffleSweep/<program>-<seed>.log. Exits 1 when any run failed.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor


def gtest_programs(build):
    """(program, working folder) of every gtest program ctest runs, in the order it lists them."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True).stdout
    programs = {}
    for test in json.loads(listing).get("tests", []):
        command = test.get("command") or []
        if len(command) < 2 or not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
            continue
        folder = build
        for prop in test.get("properties", []):
            if prop.get("name") == "WORKING_DIRECTORY":
                folder = prop.get("value")
        programs.setdefault(command[0], folder)
    return list(programs.items())


FAILED = re.compile(r"^\[  FAILED  \] (\S+\.\S+) \(")
RUN = re.compile(r"^\[ RUN      \] (\S+)")
DONE = re.compile(r"^\[  (?:     OK|FAILED |SKIPPED) \] (\S+)")
WHERE = re.compile(r"^(\S+:\d+): Failure")


def first_failure(output):
    """The first failing test and the place of its first failure, or the test that was running when
    the program ended (a crash or a time-out)."""
    running = None
    where = None
    for line in output.splitlines():
        match = RUN.match(line)
        if match:
            running, where = match.group(1), None
            continue
        match = WHERE.match(line)
        if match and where is None:
            where = match.group(1)
            continue
        match = FAILED.match(line)
        if match:
            return match.group(1) + (" (" + where + ")" if where else "")
        if DONE.match(line):
            running = None
    if running:
        return running + " (did not finish)"
    return "no test failed (the program did)"


def run_one(program, folder, seed, timeout, stop_at):
    if stop_at and time.monotonic() > stop_at:
        return program, seed, None, "", 0.0
    command = [program, "--gtest_shuffle", "--gtest_random_seed=%d" % seed]
    started = time.monotonic()
    try:
        done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, timeout=timeout)
        output = done.stdout.decode("utf-8", "replace")
        status = done.returncode
    except subprocess.TimeoutExpired as expired:
        output = (expired.stdout or b"").decode("utf-8", "replace")
        status = "timed out after %d s" % timeout
    return program, seed, status, output, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--seeds", type=int, default=50, help="seeds per program (default 50)")
    parser.add_argument("--first-seed", type=int, default=1, help="the first seed (default 1; gtest takes 0 as the clock)")
    parser.add_argument("--jobs", type=int, default=4, help="programs run at once (default 4)")
    parser.add_argument("--only", default="", help="comma-separated program names to run (default every one)")
    parser.add_argument("--timeout", type=int, default=900, help="seconds one run may take (default 900)")
    parser.add_argument("--minutes", type=float, default=0,
                        help="start no run after this many minutes; the summary counts the runs made (default: no limit)")
    args = parser.parse_args()
    if args.seeds < 1 or args.jobs < 1 or args.first_seed < 1:
        parser.error("--seeds, --jobs and --first-seed must be at least 1")

    build = os.path.abspath(args.build)
    programs = gtest_programs(build)
    if args.only:
        wanted = set(args.only.split(","))
        programs = [p for p in programs if os.path.basename(p[0]) in wanted]
    if not programs:
        print("no gtest programs listed by ctest in %s (is it built?)" % build, file=sys.stderr)
        return 1
    # The environment the test command gives them (scripts/test.sh).
    os.environ.setdefault("ALSOFT_DRIVERS", "null")
    os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    os.environ.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")

    seeds = range(args.first_seed, args.first_seed + args.seeds)
    print("%d programs x %d seeds (%d to %d), %d at once, in %s" %
          (len(programs), args.seeds, seeds[0], seeds[-1], args.jobs, build), flush=True)
    logs = os.path.join(build, "shuffleSweep")
    failures = {}
    passed = {}
    ran = {}
    started = time.monotonic()
    stop_at = started + args.minutes * 60 if args.minutes > 0 else None
    # Seed-major order: a slow program's runs spread over the sweep instead of ending it alone.
    work = [(program, folder, seed) for seed in seeds for program, folder in programs]
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = [pool.submit(run_one, program, folder, seed, args.timeout, stop_at) for program, folder, seed in work]
        for future in runs:
            program, seed, status, output, seconds = future.result()
            name = os.path.basename(program)
            if status is None:
                continue
            ran[name] = ran.get(name, 0) + 1
            if status == 0:
                passed[name] = passed.get(name, 0) + 1
                continue
            failure = first_failure(output)
            failures.setdefault(name, []).append((seed, failure))
            os.makedirs(logs, exist_ok=True)
            with open(os.path.join(logs, "%s-%d.log" % (name, seed)), "w") as log:
                log.write(output)
            print("FAILED %s seed %d (status %s, %.0f s): %s" % (name, seed, status, seconds, failure), flush=True)

    print("\n== %.0f s" % (time.monotonic() - started))
    clean = 0
    for program, _ in programs:
        name = os.path.basename(program)
        failed = failures.get(name, [])
        if not failed:
            clean += 1
        print("%-20s %3d of %d seeds passed%s" % (name, passed.get(name, 0), ran.get(name, 0),
              "; failed: " + ", ".join(str(seed) for seed, _ in failed) if failed else ""))
    print("%d of %d programs passed every seed run; %d of %d runs passed%s" %
          (clean, len(programs), sum(passed.values()), sum(ran.values()),
           "" if sum(ran.values()) == len(work) else " (%d not run: --minutes)" % (len(work) - sum(ran.values()))))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
