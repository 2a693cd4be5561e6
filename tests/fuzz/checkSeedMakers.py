#!/usr/bin/env python3
"""Checks that the committed seed corpora hold what the seed makers write: runs every maker into a
scratch corpus and compares each file it writes with the committed one. A maker's change, or a
change of a format or of what a maker reads, then shows here instead of leaving the corpora behind.

Usage: checkSeedMakers.py <source dir> <fuzz_makeSeeds> <fuzz_makeShapeSeeds> <fuzz_makeInteriorSeeds>

Files of the corpora that no maker writes (findings, hand-made seeds) are left alone."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

source, makeSeeds, makeShapeSeeds, makeInteriorSeeds = sys.argv[1:5]
corpus = os.path.join(source, "tests", "fuzz", "corpus")
# What the makers read: the scripts they compile and the map they build.
inputs = ["scriptCompiler", "mapCompiler"]

with tempfile.TemporaryDirectory() as scratch:
    made = os.path.join(scratch, "corpus")
    for name in inputs:
        shutil.copytree(os.path.join(corpus, name), os.path.join(made, name))
    for maker in (makeSeeds, makeShapeSeeds, makeInteriorSeeds):
        subprocess.run([maker, made], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([sys.executable, os.path.join(source, "tests", "fuzz", "makeZipSeeds.py"),
                    os.path.join(made, "zipArchive")], check=True)

    stale = []
    for folder, _, files in os.walk(made):
        relative = os.path.relpath(folder, made)
        if relative.split(os.sep)[0] in inputs:
            continue
        for file in files:
            name = os.path.normpath(os.path.join(relative, file))
            committed = os.path.join(corpus, name)
            if not os.path.exists(committed):
                stale.append(name + " (not committed)")
            elif not filecmp.cmp(os.path.join(folder, file), committed, shallow=False):
                stale.append(name + " (differs)")

if stale:
    print("The seed makers write seeds the corpora do not hold; run them on tests/fuzz/corpus "
          "(docs/building.md, Fuzzing) and commit what they write:")
    for name in sorted(stale):
        print("  " + name)
    sys.exit(1)
print("the committed seeds are what the makers write")
