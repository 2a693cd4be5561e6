#!/usr/bin/env python3
"""Makes the README's three pictures of the demo from one journal replay: the valley with the windmill
and the lake, inside the building, and the play view's HUD with the frame rate shown over the test
field, the turret's shot in flight (the replay's time is the journal's, so the shot is where the
journal's step count puts it; the replay fails when no shot is in flight at that frame).

The pictures are JPEG files, each under MAX_BYTES, so that the repository can keep them: the
replay runs in a folder of its own, and only the three pictures reach the output folder.

Usage: makeScreenshots.py <path to kavrel> <built content folder> <output folder>
(scripts/makeScreenshots.sh builds what it needs and runs it into docs/images/, where the README
finds them).
"""
import os
import re
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "program"))
import demoFlight  # noqa: E402

# Where each picture is taken from: the camera placed on the server (the one this program runs),
# then a second for the client to draw the world from there.
PLACE = 'ClientGroup.getObject(0).camera.setTransform(%s);'
# shotsInFlight() prints "shots in flight N: x y z ..." (the turret's projectiles on the server that
# have not hit anything yet, and where they are). Locals need a function, defined by a console line.
SHOTS = ('function shotsInFlight() { %n = 0; %at = ""; for (%i = 0; %i < MissionGroup.getCount(); %i++) { '
         '%o = MissionGroup.getObject(%i); if (%o.getClassName() $= "Projectile" && VectorLen(%o.initialVelocity) > 0) '
         '{ %n++; %at = %at SPC %o.initialPosition; } } '
         'echo("shots in flight " @ %n @ ":" @ %at @ " (turret " @ Turret.getPosition() @ ", marker " @ '
         'TurretTarget.getPosition() @ ")"); }')
# The turret fires every two seconds from the mission's start: this many steps after the HUD's place
# is set, a shot is half way from the turret to its marker.
HUD_STEPS = 19
NAMES = ("valley.jpg", "building.jpg", "hud.jpg")
MAX_BYTES = 300 * 1024


def journal():
    f = demoFlight.Flight()
    f.arrive()
    f.observe()
    # South-east of the windmill and above it: the building behind it, the lake to the right.
    f.console(PLACE % 'missionLookAt("-245 140 100", "-265 235 50", 0.32)')
    f.wait(15)
    f.console('screenShot("screenshots/valley.jpg", "JPEG");')
    # In the building, looking out through its door.
    f.console(PLACE % 'missionLookAt(VectorAdd(DemoBuilding.getPosition(), "8 15 3"), '
                      'VectorAdd(DemoBuilding.getPosition(), "8 -10 2.5"), 0.02)')
    f.wait(15)
    f.console('screenShot("screenshots/building.jpg", "JPEG");')
    # The HUD over the test field, from the north: the turret at the middle, its shot flying left to
    # the marker, the windmill behind.
    f.console(PLACE % 'missionLookAt("-292 214 66", "-302 194 57", 0.3)')
    f.console("toggleFps(1);")
    f.console(SHOTS)
    f.wait(HUD_STEPS)
    f.console('shotsInFlight(); screenShot("screenshots/hud.jpg", "JPEG");')
    f.console("quit();")
    f.wait(5)
    return f.data()


def main():
    kavrel, content, out = (os.path.abspath(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory(prefix="kavrelScreenshots") as work:
        result, cwd, _ = demoFlight.replay(kavrel, os.path.join(ROOT, "game"), content, journal(), size=(800, 600),
                                           keep=work)
        shots = [os.path.join(cwd, "screenshots", n) for n in NAMES]
        missing = [os.path.basename(p) for p in shots if not os.path.isfile(p)]
        if result.returncode != 0 or missing:
            sys.stdout.write(result.stdout + result.stderr)
            sys.exit("The replay did not make " + (", ".join(missing) or "its pictures cleanly"))
        flying = re.search(r"(?m)^shots in flight (\d+):.*$", result.stdout)
        if not flying or flying.group(1) == "0":
            sys.stdout.write(result.stdout + result.stderr)
            sys.exit("No shot was in flight in the HUD's picture: HUD_STEPS needs another value")
        print(flying.group(0))
        large = [os.path.basename(p) for p in shots if os.path.getsize(p) > MAX_BYTES]
        if large:
            sys.exit("Over %d bytes: %s" % (MAX_BYTES, ", ".join(large)))
        os.makedirs(out, exist_ok=True)
        for path in shots:
            shutil.copy(path, os.path.join(out, os.path.basename(path)))
            print(os.path.join(out, os.path.basename(path)), os.path.getsize(path), "bytes")


if __name__ == "__main__":
    main()
