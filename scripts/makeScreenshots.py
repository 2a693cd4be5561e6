#!/usr/bin/env python3
"""Makes the README's three pictures of the demo from one journal replay: the valley with the windmill
and the lake, inside the building, and the play view's HUD with the frame rate shown.

Usage: makeScreenshots.py <path to kavrel> <built content folder> <output folder>
(scripts/makeScreenshots.sh builds what it needs and runs it into screenshots/, which git ignores).
"""
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "program"))
import demoFlight  # noqa: E402

# Where each picture is taken from: the camera placed on the server (the one this program runs),
# then a second for the client to draw the world from there.
PLACE = 'ClientGroup.getObject(0).camera.setTransform(%s);'


def journal():
    f = demoFlight.Flight()
    f.wait(30)
    # South of the windmill, the lake to the right.
    f.console(PLACE % 'missionLookAt("-250 80 105", "-262 215 55", 0.2)')
    f.wait(15)
    f.console('screenShot("screenshots/valley.png", "PNG");')
    # In the building, looking out through its door.
    f.console(PLACE % 'missionLookAt(VectorAdd(DemoBuilding.getPosition(), "8 15 3"), '
                      'VectorAdd(DemoBuilding.getPosition(), "8 -10 2.5"), 0.02)')
    f.wait(15)
    f.console('screenShot("screenshots/building.png", "PNG");')
    # The HUD over the valley with the frame rate shown: a flight towards the building.
    f.console(PLACE % 'missionLookAt("-170 140 105", "-225 260 50", 0.25)')
    f.console("toggleFps(1);")
    f.hold([demoFlight.KEY_W], 10, turn=(-4, 0))
    f.wait(5)
    f.console('screenShot("screenshots/hud.png", "PNG");')
    f.console("quit();")
    f.wait(5)
    return f.data()


def main():
    kavrel, content, out = (os.path.abspath(a) for a in sys.argv[1:4])
    work = os.path.join(out, "replay")
    result, cwd, _ = demoFlight.replay(kavrel, os.path.join(ROOT, "game"), content, journal(), size=(800, 600),
                                       keep=work)
    names = ("valley.png", "building.png", "hud.png")
    missing = [n for n in names if not os.path.isfile(os.path.join(cwd, "screenshots", n))]
    if result.returncode != 0 or missing:
        sys.stdout.write(result.stdout + result.stderr)
        sys.exit("The replay did not make " + (", ".join(missing) or "its pictures cleanly"))
    for name in names:
        shutil.copy(os.path.join(cwd, "screenshots", name), os.path.join(out, name))
        print(os.path.join(out, name))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
