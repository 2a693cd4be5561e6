#!/usr/bin/env python3
"""What a new player sees round the valley, replayed from one journal in the 800 x 600 window:

- swimming in first person, strokes and all, the player's own arms and body stay out of its view;
- over the lake in rain, the splashes are small and sit where the drops land on the water: each
  rises a hand's breadth at most above the surface and spreads less than half a metre;
- the box G picks up and the health packs by the house wear their own textures (brown cardboard; a
  white case with a red cross), not a blue-and-white checker;
- showSource("keys.cs") shows dark text on a light page, opened at the left: the horizontal bar's
  thumb stands out at its left end; the debugger window's source view reads the same way;
- the mission area editor's map shows the valley's heights in grey under the lake's box top, which
  covers the whole map in the water colour (0, 0, 255) at alpha 100, over wet and dry ground alike.

The source window and the map are also compared with reference frames (tests/data/demoSights*.png)
within a stated tolerance. KAVREL_UPDATE_REFERENCES=1 writes the references instead.

Usage: demoSightsTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import math
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = None
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
SIZE = (800, 600)
# The 3D view fills the window with a 90-degree field of view across it.
FOCAL = SIZE[0] / 2.0
CENTRE_ROW = SIZE[1] / 2.0
LAKE_LEVEL = 50.0
# The observer's eye over the lake's middle, looking north along the surface.
EYE_HEIGHT = 1.5
PLAYER = "ClientGroup.getObject(0).player"
CAMERA = "ClientGroup.getObject(0).camera"
SWIM_PAIRS = 8
# Shown in the source view for its reference frame: a long line makes the horizontal bar.
SOURCE_TEXT = ("// A script to look at.\n"
               "function sights(%a)\n{\n\tif (%a > 1)\n\t\techo(\"a line long enough to run past the right edge "
               "of the source view, so that it scrolls sideways: \" @ %a);\n\treturn $Sights::last = %a;\n}\n")
# Reference frames: mean channel difference and share of pixels off by more than 32 levels.
MEAN_TOLERANCE = 6.0
FAR_SHARE = 0.03
# The source window (at 40 40, 560 x 400) and its scroller (10 56 inside it, 540 x 334).
SOURCE_WINDOW = (40, 40, 560, 400)
SCROLL = (50, 96, 540, 334)

# Each console line that takes two pictures of one frame: what is asked for, and the same without
# the part looked at (the same simulation state, so the pixels that differ are that part's).
PAIR = ('screenShot("screenshots/%(name)sA.png", "PNG"); %(off)s '
        'screenShot("screenshots/%(name)sB.png", "PNG"); %(on)s')


def pair(name, off, on):
    return PAIR % {"name": name, "off": off, "on": on}


def journal():
    f = demoFlight.Flight()
    f.console("skirmishBotsFight(false);")
    f.arrive()
    f.draw_every_frame()
    f.console(PLAYER + ".fighter = false; Rain.setPercentage(1);")
    f.console('echo("first person " @ ServerConnection.isFirstPerson());')
    # Into the lake's deep middle, facing west, and swimming on with W held through a few strokes
    # (one takes 1.4 s).
    f.console(PLAYER + '.setTransform("-210 256 " @ $Mission::lakeLevel - 3 @ " 0 0 1 -1.5708");')
    f.wait(30)
    f.events.append(demoFlight.key(demoFlight.KEY_W, True))
    for i in range(SWIM_PAIRS):
        f.wait(2)
        f.console(pair("swim%d" % i, "$pref::Player::renderMyPlayer = false;",
                       "$pref::Player::renderMyPlayer = true;") +
                  ' echo("swim%d " @ %s.getState() SPC getWord(%s.getPosition(), 2));' % (i, PLAYER, PLAYER))
    f.events.append(demoFlight.key(demoFlight.KEY_W, False))

    # The observer over the lake in the rain, the drops themselves drawn at no size: the splashes
    # alone, then not even those.
    f.observe()
    f.console(CAMERA + '.setTransform("-210 236 " @ $Mission::lakeLevel + %g @ " 0 0 1 0");' % EYE_HEIGHT)
    f.wait(20)
    f.console("$Sights::drop = ValleyRain.dropSize; $Sights::splash = ValleyRain.splashSize; ValleyRain.dropSize = 0; " +
              pair("splash", "ValleyRain.splashSize = 0;", "ValleyRain.dropSize = $Sights::drop; ValleyRain.splashSize = $Sights::splash;"))
    f.console("Rain.setPercentage(0);")
    f.wait(5)

    # The box, 2.5 m in front of its middle; a health pack 1.5 m in front of its.
    f.console(CAMERA + '.setTransform(VectorAdd(DemoBox.getPosition(), "0 -2.5 0.5") SPC "0 0 1 0");')
    f.wait(3)
    f.console('screenShot("screenshots/box.png", "PNG");')
    f.console('for ($i = 0; $i < MissionGroup.getCount(); $i++) { $o = MissionGroup.getObject($i); '
              'if ($o.getClassName() $= "Item" && $o.getDataBlock().getName() $= "HealthPack") { '
              + CAMERA + '.setTransform(VectorAdd($o.getPosition(), "0 -1.5 0.3") SPC "0 0 1 0"); '
              'echo("health pack " @ $o.getPosition()); break; } }')
    f.wait(3)
    f.console('screenShot("screenshots/healthPack.png", "PNG");')

    # The source view, opened from the console.
    f.console('showSource("keys.cs");')
    f.wait(3)
    f.console('screenShot("screenshots/source.png", "PNG");')
    f.console("closeSource();")
    # The debugger window's source view, not connected to any program, on the same file.
    f.console('openDebugger("", ""); DebuggerDlg.showFile("keys.cs");')
    f.wait(3)
    f.console('screenShot("screenshots/debugger.png", "PNG"); echo("debugger scroll " @ '
              'DebuggerSourceScroll.getPosition() SPC DebuggerSourceScroll.getExtent() SPC DebuggerWindow.getPosition());')
    f.console("closeDebugger();")
    # A file of the test's own, for the reference frame.
    f.console('showSource("sightsSource.cs");')
    f.wait(3)
    f.console('screenShot("screenshots/sightsSource.png", "PNG");')
    f.console("closeSource();")

    # The mission area editor, the observer back where the camera wedge is always the same.
    f.console(CAMERA + '.setTransform("-210 236 60 0 0 1 0");')
    f.console("openMissionAreaEditor();")
    f.wait(3)
    f.console('screenShot("screenshots/area.png", "PNG"); echo("map " @ MissionAreaMap.getPosition() SPC '
              'MissionAreaMap.getExtent() SPC getWords(Terrain.getTransform(), 0, 1) SPC Terrain.squareSize);')
    f.console("closeMissionAreaEditor();")
    f.console("quit();")
    f.wait(3)
    return f


def mask(a, b):
    """The pixels where frames `a` and `b` differ by more than 24 levels in a channel, as a set."""
    width, height, rows_a = a
    rows_b = b[2]
    out = set()
    for y in range(height):
        ra, rb = rows_a[y], rows_b[y]
        if ra == rb:
            continue  # most rows of a pair: only the part looked at differs
        for x in range(width):
            i = x * 3
            if max(abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]), abs(ra[i + 2] - rb[i + 2])) > 24:
                out.add((x, y))
    return out


def blobs(points):
    """The 8-connected groups of `points`, each as (left, top, right, bottom)."""
    left = set(points)
    result = []
    while left:
        start = left.pop()
        stack, box = [start], [start[0], start[1], start[0], start[1]]
        while stack:
            x, y = stack.pop()
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in left:
                        left.remove(n)
                        stack.append(n)
        result.append(tuple(box))
    return result


def crop(image, rect):
    x, y, w, h = rect
    return w, h, [row[x * 3:(x + w) * 3] for row in image[2][y:y + h]]


def mean_colour(image, rect):
    _, _, rows = crop(image, rect)
    n = len(rows) * len(rows[0]) // 3
    return [sum(row[i] for row in rows for i in range(c, len(row), 3)) / n for c in range(3)]


def luminance(pixel):
    return 0.3 * pixel[0] + 0.59 * pixel[1] + 0.11 * pixel[2]


def pixel(image, x, y):
    row = image[2][int(y)]
    return tuple(row[int(x) * 3:int(x) * 3 + 3])


class DemoSights(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The frames while the world arrives are not drawn; from draw_every_frame() on, every one is.
        cls.result, cls.cwd, cls.holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, journal().data(), size=SIZE,
                                                            keep=os.environ.get("KAVREL_KEEP_SIGHTS"),
                                                            files={"sightsSource.cs": SOURCE_TEXT},
                                                            frame_skip=demoFlight.UNSEEN_FRAMES)
        cls.out = cls.result.stdout

    @classmethod
    def tearDownClass(cls):
        if cls.holder:
            cls.holder.cleanup()

    def shot(self, name):
        return demoFlight.read_png(os.path.join(self.cwd, "screenshots", name + ".png"))

    def compare_with_reference(self, frame, name):
        reference = os.path.join(DATA, name + ".png")
        if os.environ.get("KAVREL_UPDATE_REFERENCES") == "1":
            demoFlight.write_png(reference, *frame)
            print("wrote " + os.path.normpath(reference))
            return
        mean, far = demoFlight.difference(frame, demoFlight.read_png(reference))
        actual = os.path.join(os.getcwd(), name + "-actual.png")
        if mean > MEAN_TOLERANCE or far > FAR_SHARE:
            demoFlight.write_png(actual, *frame)
        self.assertLessEqual(mean, MEAN_TOLERANCE, "mean difference; the frame is in " + actual)
        self.assertLessEqual(far, FAR_SHARE, "pixels far off; the frame is in " + actual)

    def test_the_program_ran_to_its_end(self):
        self.assertEqual(self.result.returncode, 0, self.out + self.result.stderr)
        self.assertIn("first person 1", self.out)

    def test_a_swimmer_in_first_person_does_not_see_its_own_body(self):
        states = re.findall(r"(?m)^swim\d+ (\w+) (\S+)$", self.out)
        self.assertEqual(len(states), SWIM_PAIRS, self.out)
        for state, z in states:
            self.assertEqual(state, "Move")
            self.assertLess(float(z), LAKE_LEVEL)
        for i in range(SWIM_PAIRS):
            body = mask(self.shot("swim%dA" % i), self.shot("swim%dB" % i))
            self.assertLess(len(body) / (SIZE[0] * SIZE[1]), 0.002, "swim%d: the body shows" % i)

    def test_rain_splashes_are_small_and_sit_on_the_water(self):
        splashes = [b for b in blobs(mask(self.shot("splashA"), self.shot("splashB")))
                    if b[3] > CENTRE_ROW + 4]
        self.assertGreaterEqual(len(splashes), 10, "too few splashes to judge")
        heights, widths = [], []
        for left, top, right, bottom in splashes:
            # The lowest pixel is where the drop met the surface: its distance follows from its row.
            scale = EYE_HEIGHT / (bottom + 1 - CENTRE_ROW)  # metres per pixel there
            heights.append((bottom + 1 - top) * scale)
            widths.append((right + 1 - left) * scale)
        heights.sort()
        widths.sort()
        # Nine in ten at least: two splashes side by side may merge into one group.
        tenth = len(splashes) // 10
        self.assertLessEqual(heights[-1 - tenth], 0.12, heights)
        self.assertLessEqual(widths[-1 - tenth], 0.45, widths)

    def test_the_box_and_the_health_packs_wear_their_own_textures(self):
        # The box's middle: brown, red well above blue whichever face is lit (the checker was blue
        # over red).
        r, g, b = mean_colour(self.shot("box"), (380, 280, 40, 40))
        self.assertGreater(r, 1.5 * b, (r, g, b))
        self.assertGreater(r, g, (r, g, b))
        self.assertIn("health pack", self.out)
        # The health pack's face: a red cross on white.
        _, _, rows = crop(self.shot("healthPack"), (340, 240, 120, 120))
        pixels = [row[i:i + 3] for row in rows for i in range(0, len(row), 3)]
        red = sum(1 for p in pixels if p[0] > 80 and p[0] > 2.5 * p[1] and p[0] > 2.5 * p[2])
        white = sum(1 for p in pixels if min(p) > 120 and max(p) - min(p) < 40)
        self.assertGreater(red / len(pixels), 0.03, (red, white))
        self.assertGreater(white / len(pixels), 0.1, (red, white))

    def assert_dark_on_light_from_the_left(self, image, rect):
        x, y, w, h = rect
        # The page: its most common colour is light, and the text on it is dark.
        _, _, rows = crop(image, (x + 2, y + 2, w - 24, h - 24))
        counts = {}
        for row in rows:
            for i in range(0, len(row), 3):
                counts[row[i:i + 3]] = counts.get(row[i:i + 3], 0) + 1
        page = max(counts, key=counts.get)
        self.assertGreater(luminance(page), 200, page)
        darkest = min(counts, key=luminance)
        self.assertLess(luminance(darkest), 80, darkest)
        # The first line's first letters lie within the first fifth of the page (no scrolling).
        text_columns = [i // 3 for row in rows[:60] for i in range(0, len(row), 3)
                        if luminance(row[i:i + 3]) < 120]
        self.assertTrue(text_columns)
        self.assertLess(min(text_columns), w // 5)

    def test_the_source_view_reads_dark_on_light_from_the_left(self):
        source = self.shot("source")
        x, y, w, h = SCROLL
        self.assert_dark_on_light_from_the_left(source, SCROLL)
        # The horizontal bar along the bottom: the thumb, at the track's left end, stands out from
        # the track by its light fill; the track's right end is darker.
        bar = y + h - 9
        left, right = luminance(pixel(source, x + 40, bar)), luminance(pixel(source, x + w - 60, bar))
        self.assertGreater(left, right + 60, (left, right))
        # The debugger window shows its source the same way.
        found = re.search(r"(?m)^debugger scroll (\d+) (\d+) (\d+) (\d+) (\d+) (\d+)$", self.out)
        self.assertIsNotNone(found, self.out)
        sx, sy, sw, sh, wx, wy = map(int, found.groups())
        self.assert_dark_on_light_from_the_left(self.shot("debugger"), (wx + sx, wy + sy, sw, sh))
        own = self.shot("sightsSource")
        self.compare_with_reference(demoFlight.shrink(crop(own, SOURCE_WINDOW), 2), "demoSightsSource")

    def test_the_area_map_shows_the_valley_and_its_lake(self):
        found = re.search(r"(?m)^map (-?\d+) (-?\d+) (\d+) (\d+) (\S+) (\S+) (\S+)$", self.out)
        self.assertIsNotNone(found, self.out)
        mx, my, mw, mh = map(int, found.groups()[:4])
        tx, ty, square = map(float, found.groups()[4:])
        side = min(mw, mh)
        world = square * 256

        def at(wx, wy):
            return mx + (wx - tx) / world * side, my + (wy - ty) / world * side

        area = self.shot("area")
        # The lake's middle, the level ground by the building and the hills: the grey of the heights
        # blended with (0, 0, 255) at 100 / 255, so blue stands 100 above red and green.
        for wx, wy in [(-210, 256), (-300, 222), (200, -600), (-800, 700)]:
            r, g, b = pixel(area, *at(wx, wy))
            self.assertLess(abs(g - r), 6, ((wx, wy), (r, g, b)))
            self.assertLess(abs(b - r - 100), 6, ((wx, wy), (r, g, b)))
        self.compare_with_reference(demoFlight.shrink(crop(area, (mx, my, side, side)), 4), "demoSightsMap")


if __name__ == "__main__":
    KAVREL, GAME_DIR, CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
