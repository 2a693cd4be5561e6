#!/usr/bin/env python3
"""Keeps the clang libFuzzer build (run-fuzz.sh) compiling without building it: configures that build
(clang, the sanitizers, KAVREL_FUZZ) and passes the sources it compiles for the engine's libraries
and a fuzz target, in its own unity batches, through clang's front end alone (-fsyntax-only).
What only clang refuses (a constant expression GCC lets by, two sources' names clashing in a batch)
shows here in a minute or two on two cores; run-fuzz.sh builds and runs the targets for real.

Usage: clangSyntax.py <source folder> <build folder> [jobs, default 2]
Exit code 77 (skipped) without clang.
"""
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

# The engine's libraries, which every libFuzzer program links, the fuzz support and one target. The
# targets' own sources are compiled by every build already (fuzz_replay), so one stands for them.
CHECKED_OUTPUTS = ("engine/", "tests/fuzz/CMakeFiles/fuzzSupport.dir/", "tests/fuzz/CMakeFiles/libfuzzer_connectionBody.dir/")


def output_of(entry):
    args = shlex.split(entry["command"])
    return args[args.index("-o") + 1] if "-o" in args else ""


def syntax_command(entry):
    """The entry's compile command with its object output and dependency file left out."""
    args = shlex.split(entry["command"])
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MT", "-MF"):
            skip = True
            continue
        if arg in ("-c", "-MD") or arg.endswith("ccache"):
            continue
        out.append(arg)
    return out + ["-fsyntax-only"]


def check(entry):
    result = subprocess.run(syntax_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    source, build = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    if not shutil.which("clang++"):
        print("clang++ is missing: the check is skipped.")
        sys.exit(77)
    env = dict(os.environ, CC="clang", CXX="clang++")
    subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DKAVREL_SANITIZE=ON", "-DKAVREL_FUZZ=ON", "-DKAVREL_BUILD_TESTS=ON", "-DKAVREL_BUILD_BENCH=OFF",
                    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], env=env, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if output_of(e).startswith(CHECKED_OUTPUTS)]
    if not entries:
        sys.exit("no sources of the libFuzzer build were found in compile_commands.json")
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for name, code, errors in pool.map(check, entries):
            if code != 0:
                failed += 1
                print(f"== {name}\n{errors}")
    print(f"{len(entries) - failed} of {len(entries)} sources of the clang libFuzzer build pass clang's front end.")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
