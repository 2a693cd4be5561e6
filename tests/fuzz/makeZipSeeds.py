#!/usr/bin/env python3
"""Writes the zip seeds of the fuzz corpus: archives made by Python's zipfile (stored, deflated,
directories, comments, many members) and copies damaged in each part of the format.

Usage: makeZipSeeds.py <tests/fuzz/corpus/zipArchive>. The output is committed."""
import io
import shutil
import subprocess
import tempfile
import os
import struct
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def archive(members, comment=b"", method=zipfile.ZIP_DEFLATED):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", method) as z:
        z.comment = comment
        for name, content, *rest in members:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
            info.compress_type = rest[0] if rest else method
            z.writestr(info, content)
    return bytearray(data.getvalue())


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


text = b"".join(b"line %d of a member that deflates well\n" % i for i in range(40))
base = archive([("scripts/main.cs", text), ("data/raw.bin", bytes(range(256)), zipfile.ZIP_STORED),
                ("empty.txt", b""), ("dir/", b"")])
save("mixed.zip", base)
save("stored.zip", archive([("a.txt", b"stored text"), ("b/c.txt", b"more")], method=zipfile.ZIP_STORED))
save("comment.zip", archive([("x.cs", b"echo(1);")], comment=b"an archive comment PK\x05\x06 inside"))
save("emptyArchive.zip", archive([]))
save("many.zip", archive([("m%02d.txt" % i, b"%d" % i) for i in range(30)]))
save("unsafeNames.zip", archive([("../up.txt", b"x"), ("/abs.txt", b"y"), ("c:drive.txt", b"z"), ("ok.txt", b"w")]))

# Offsets of the parts of the mixed archive.
end = base.rfind(b"PK\x05\x06")
directory = struct.unpack_from("<I", base, end + 16)[0]


def damaged(name, change):
    data = bytearray(base)
    change(data)
    save("mixed-" + name + ".zip", data)


damaged("cutHalf", lambda d: d.__delitem__(slice(len(d) // 2, None)))
damaged("cutEnd", lambda d: d.__delitem__(slice(len(d) - 5, None)))
damaged("directoryOffset", lambda d: struct.pack_into("<I", d, end + 16, 0xFFFFFFF0))
damaged("directorySize", lambda d: struct.pack_into("<I", d, end + 12, 0x7FFFFFFF))
damaged("recordCount", lambda d: struct.pack_into("<HH", d, end + 8, 9, 9))
damaged("zip64", lambda d: struct.pack_into("<H", d, end + 10, 0xFFFF))
damaged("disks", lambda d: struct.pack_into("<H", d, end + 4, 1))
damaged("nameLength", lambda d: struct.pack_into("<H", d, directory + 28, 0xFFFF))
damaged("compressedSize", lambda d: struct.pack_into("<I", d, directory + 20, 0x7FFFFFFF))
damaged("uncompressedSize", lambda d: struct.pack_into("<I", d, directory + 24, 0x7FFFFFFF))
damaged("localOffset", lambda d: struct.pack_into("<I", d, directory + 42, 7))
damaged("crc", lambda d: struct.pack_into("<I", d, directory + 16, 0x12345678))
damaged("method", lambda d: struct.pack_into("<H", d, directory + 10, 12))
damaged("encrypted", lambda d: struct.pack_into("<H", d, directory + 8, 1))
damaged("localSignature", lambda d: struct.pack_into("<I", d, 0, 0))
damaged("localNameLength", lambda d: struct.pack_into("<H", d, 26, 0xFFFF))
# The first member's deflated data, overwritten in its middle.
damaged("deflateData", lambda d: d.__setitem__(slice(60, 70), b"\xff" * 10))

def fixedTimes(data):
    """The archive with every member's time set to the one the other archives hold: the zip program
    writes the files' times (the streamed member's is the clock's), and seeds are written alike on
    every run."""
    data = bytearray(data)
    dosTime = (3 << 11) | (4 << 5) | (6 // 2)
    dosDate = ((2020 - 1980) << 9) | (1 << 5) | 2
    with zipfile.ZipFile(io.BytesIO(bytes(data))) as z:
        members = z.infolist()
    at = struct.unpack_from("<I", data, data.rfind(b"PK\x05\x06") + 16)[0]
    for member in members:
        struct.pack_into("<HH", data, member.header_offset + 10, dosTime, dosDate)
        struct.pack_into("<HH", data, at + 12, dosTime, dosDate)
        nameLength, extraLength, commentLength = struct.unpack_from("<HHH", data, at + 28)
        at += 46 + nameLength + extraLength + commentLength
    return data


# Archives written by the zip program, one of them streamed (sizes in data descriptors).
if shutil.which("zip"):
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "game", "data"))
        with open(os.path.join(work, "game", "main.cs"), "wb") as f:
            f.write(text)
        with open(os.path.join(work, "game", "data", "blank.txt"), "wb") as f:
            f.write(b"")
        # The archive keeps the files' modes: the same ones whatever the umask.
        for path, mode in (("game", 0o755), ("game/data", 0o755), ("game/main.cs", 0o644), ("game/data/blank.txt", 0o644)):
            os.chmod(os.path.join(work, path), mode)
        target = os.path.abspath(os.path.join(out, "zipTool.zip"))
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["zip", "-q", "-X", "-r", target, "game"], cwd=work, check=True)
        with open(target, "rb") as f:
            written = f.read()
        save("zipTool.zip", fixedTimes(written))
        streamed = subprocess.run(["zip", "-q", "-X", "-", "-"], input=text, capture_output=True, check=True)
        save("zipToolStreamed.zip", fixedTimes(streamed.stdout))
