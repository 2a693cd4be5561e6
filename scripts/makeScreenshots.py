#!/usr/bin/env python3
"""Makes the README's pictures of the demo from one journal replay of the skirmish in the valley:
the player's view with the HUD, its blaster's shot bursting on a bot (skirmish.jpg); the player
driving the car, seen from behind (car.jpg); the house with its two storeys and the lake (house.jpg);
the storm's rain over the valley with the score board (storm.jpg); F11's editor in Terrain mode
raising a hill under the held left button, its brush drawn over it (terrain.jpg). The replay's time is
the journal's, so each picture shows what the journal's step count puts there.

The pictures are JPEG files, each under MAX_BYTES, so that the repository can keep them: the
replay runs in a folder of its own, and only the pictures reach the output folder.

Usage: makeScreenshots.py <path to kavrel> <built content folder> <output folder>
(scripts/makeScreenshots.sh builds what it needs and runs it into docs/images/, where the README
finds them).
"""
import os
import re
import shutil
import struct
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "program"))
import demoFlight  # noqa: E402

NAMES = ("skirmish.jpg", "car.jpg", "house.jpg", "storm.jpg", "terrain.jpg")
MAX_BYTES = 300 * 1024
KEY_R, KEY_V, KEY_X, KEY_SPACE, KEY_TAB, KEY_T, KEY_F11, CTRL = 50, 54, 56, 10, 2, 52, 97, 4

PLAYER = "ClientGroup.getObject(0).player"
# The observer camera placed on the server (the one this program runs).
PLACE = "ClientGroup.getObject(0).camera.setTransform(%s);"
# standByBot(): the player nine metres from the first living bot, level with it and seeing it clear,
# facing it; prints which bot.
# (Two console lines: the journal takes lines of a few hundred bytes.)
STAND_BY_BOT = (
    'function levelSpot(%at) { %best = ""; for (%k = 0; %k < 8; %k++) { %a = %k * 0.785398; '
    '%xy = getWord(%at, 0) + mCos(%a) * 9 SPC getWord(%at, 1) + mSin(%a) * 9; '
    '%from = %xy SPC getTerrainHeight(%xy) + 0.3; %rise = mAbs(getWord(%from, 2) - getWord(%at, 2)); '
    '%hit = containerRayCast(VectorAdd(%from, "0 0 2"), VectorAdd(%at, "0 0 1.2"), $TypeMasks::TerrainObjectType '
    '| $TypeMasks::InteriorObjectType); '
    'if (%hit $= "0" && (%best $= "" || %rise < %bestRise)) { %best = %from; %bestRise = %rise; } } return %best; }',
    'function standByBot() { %p = ' + PLAYER + '; %bot = 0; '
    'for (%i = 0; %i < 4 && !isObject(%bot); %i++) if (isObject("PathBot" @ %i)) %bot = "PathBot" @ %i; '
    'if (!isObject(%bot)) return; %at = %bot.getPosition(); %best = levelSpot(%at); '
    'if (%best !$= "") %p.setTransform(missionLookAt(%best, %at, 0)); '
    'echo("standing by " @ %bot.getShapeName()); }')


def press(f, code, steps=1):
    f.events += [demoFlight.key(code, True), demoFlight.key(code, False)]
    f.wait(steps)


def ctrl_press(f, code, steps=1):
    f.events += [struct.pack("<HHIfHHHHBBxx", 0, 24, 0, value, demoFlight.KEYBOARD, demoFlight.OBJ_KEY, 0, code,
                                        action, CTRL)
                 for value, action in ((1.0, demoFlight.MAKE), (0.0, demoFlight.BREAK))]
    f.wait(steps)


def shot(f, name):
    f.console('screenShot("screenshots/%s", "JPEG");' % name)


def journal():
    f = demoFlight.Flight()
    f.arrive()
    for line in STAND_BY_BOT:
        f.console(line)
    # The player stays out of the bots' fight while the pictures are taken.
    f.console(PLAYER + ".fighter = false;")
    f.wait(30)

    # The skirmish: the blaster's shot bursting on a bot.
    f.console("standByBot();")
    f.wait(2)
    f.events.append(demoFlight.click(True))
    f.wait(6)
    shot(f, "skirmish.jpg")
    f.events.append(demoFlight.click(False))
    f.wait(5)

    # The car, driven round to the left, seen from behind the player (X).
    f.console(PLAYER + '.setTransform(VectorAdd(ParkedCar.getPosition(), "3 0 0.5") SPC "0 0 1 0");')
    f.wait(10)
    press(f, KEY_V, 5)
    press(f, KEY_X, 2)
    f.hold([demoFlight.KEY_W], 25, turn=(-3, 0))
    shot(f, "car.jpg")
    press(f, KEY_SPACE, 5)
    press(f, KEY_X, 2)

    # The house from the lake's side: both storeys, the lake before it.
    f.observe()
    f.console(PLACE % 'missionLookAt("-178 262 58", "-352 208 68", 0.02)')
    f.wait(15)
    shot(f, "house.jpg")

    # The storm (R) over the valley, and the score board (held Tab) over it.
    f.console(PLACE % 'missionLookAt("-300 150 75", "-250 300 90", -0.1)')
    press(f, KEY_R, 60)
    f.events.append(demoFlight.key(KEY_TAB, True))
    f.wait(5)
    shot(f, "storm.jpg")
    f.events.append(demoFlight.key(KEY_TAB, False))
    press(f, KEY_R, 5)

    # The terrain editor (F11, CTRL T) over the meadow east of the house, the left button held on it
    # with the cursor at (330, 380): the hill rises under the brush.
    f.console(PLACE % 'missionLookAt("-140 110 130", "-250 230 55", 0.5)')
    f.wait(5)
    press(f, KEY_F11, 3)
    ctrl_press(f, KEY_T, 3)
    f.events += demoFlight.mouse(-8000, -6000) + demoFlight.mouse(0, 380) + demoFlight.mouse(330, 0)
    f.wait(3)
    f.events.append(demoFlight.click(True))
    f.wait(12)
    shot(f, "terrain.jpg")
    f.events.append(demoFlight.click(False))
    f.wait(2)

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
        standing = re.search(r"(?m)^standing by \w+$", result.stdout)
        if not standing:
            sys.stdout.write(result.stdout + result.stderr)
            sys.exit("No bot stood to be shot in skirmish.jpg")
        print(standing.group(0))
        large = [os.path.basename(p) for p in shots if os.path.getsize(p) > MAX_BYTES]
        if large:
            sys.exit("Over %d bytes: %s" % (MAX_BYTES, ", ".join(large)))
        os.makedirs(out, exist_ok=True)
        for path in shots:
            shutil.copy(path, os.path.join(out, os.path.basename(path)))
            print(os.path.join(out, os.path.basename(path)), os.path.getsize(path), "bytes")


if __name__ == "__main__":
    main()
