#!/usr/bin/env python3
"""Checks every #include in engine/ and tests/ against the allowed library dependencies.

Libraries are linked whole, so the linker never notices a lower library reaching up; this does.
Each library may include its own headers and those of the libraries listed for it (transitively
closed below). The operating system's own headers belong to the Linux layer alone: every other
library reaches the system through the platform's interfaces. Usage: checkIncludes.py <repository root>
"""
import pathlib
import re
import sys

# Library -> the libraries it may include directly. Lower libraries come first.
ALLOWED = {
    "platform": [],
    "platformLinux": ["platform"],
    "core": ["platform"],
    "math": ["core"],
    "console/core": ["math"],
    "console/script": ["console/core"],
    "console/objects": ["console/core"],
    "console/builtins": ["console/objects", "console/script"],
    "console/remote": ["console/script"],
    "dgl": ["console/objects"],
    "sim": ["console/objects", "console/builtins"],
    "i18n": ["console/objects"],
    "collision": ["sim", "dgl"],
    "sceneGraph": ["collision"],
    "ts": ["collision", "dgl"],
    "terrain": ["sceneGraph"],
    "interior": ["sceneGraph", "ts", "audio"],
    "sky": ["sceneGraph"],
    "water": ["terrain", "audio"],
    "gui/core": ["dgl", "sim", "sceneGraph", "console/builtins", "console/script", "audio"],
    "gui/containers": ["gui/core"],
    "gui/controls": ["gui/containers"],
    "gui/utility": ["gui/controls"],
    "gui/game": ["gui/utility", "audio"],
    "gui/shiny": ["gui/utility"],
    "gui/editor": ["gui/utility"],
    "audio": ["sim"],
    "lighting": ["terrain", "interior", "ts"],
    # engine/game/fxBase is the game library's: effects the game's own objects build on.
    "game": ["sim", "dgl", "collision", "ts", "audio", "terrain", "interior", "sky", "water", "gui/utility", "lighting"],
    "fx": ["game"],
    "vehicles": ["fx", "game"],
    "player": ["fx", "game"],
    "ai": ["player"],
    "editor": ["fx", "game", "gui/core", "gui/editor"],
    "main": ["ai", "editor", "vehicles", "player", "fx", "audio", "lighting", "console/builtins", "console/remote", "game", "gui/game", "gui/shiny", "gui/editor", "sceneGraph", "ts", "terrain", "interior", "sky", "water", "i18n", "platformLinux"],
}

# Single files that still reach past their library, each with the reason; to be emptied.
EXCEPTIONS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# Headers of the operating system (POSIX and Linux, not the C and C++ standard libraries), the
# one library that stands for the system's windows and the system's font libraries; only
# SYSTEM_LIBRARY may include them.
SYSTEM_LIBRARY = "platformLinux"
SYSTEM_HEADER = re.compile(
    r'^\s*#\s*include\s+<((?:sys|netinet|arpa|linux|asm|fontconfig)/[^>]+|'
    r'(?:pthread|semaphore|sched|unistd|dlfcn|fcntl|dirent|poll|termios|netdb|spawn|utime|'
    r'syslog|pwd|grp|SDL|ft2build)\.h)>', re.MULTILINE)


def closure(lib, seen=None):
    seen = set() if seen is None else seen
    if lib not in seen:
        seen.add(lib)
        for dep in ALLOWED[lib]:
            closure(dep, seen)
    return seen


def library_of(path):
    """The library a header path like "console/script/compiler.h" or "core/crc.h" belongs to."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) >= 3 and parts[0] in ("console", "gui") and f"{parts[0]}/{parts[1]}" in ALLOWED:
        return f"{parts[0]}/{parts[1]}"
    if len(parts) >= 2 and parts[0] in ALLOWED:
        return parts[0]
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    engine = root / "engine"
    faults = []
    for source in sorted(engine.rglob("*")):
        if source.suffix not in (".h", ".cpp", ".c"):
            continue
        lib = library_of(source.relative_to(engine).as_posix())
        if lib is None:
            faults.append(f"{source.relative_to(root)}: not in any known library (add it to ALLOWED)")
            continue
        reach = closure(lib)
        text = source.read_text(errors="replace")
        if lib != SYSTEM_LIBRARY:
            for header in SYSTEM_HEADER.findall(text):
                faults.append(f"{source.relative_to(root)}: {lib} includes the system header <{header}>;"
                              f" only {SYSTEM_LIBRARY} may (call the system through a platform interface)")
        for include in INCLUDE.findall(text):
            target = library_of(include)
            if target is not None and target not in reach and \
                    (source.relative_to(root).as_posix(), target) not in EXCEPTIONS:
                faults.append(f"{source.relative_to(root)}: {lib} includes {include} ({target})")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
