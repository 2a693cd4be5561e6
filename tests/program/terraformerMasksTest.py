#!/usr/bin/env python3
"""The terraformer's Materials pane by mouse in an 800 x 600 window over the valley: F11, CTRL T,
Terrain > Terraformer...; sand's height curve dragged down at its second point, rock's slope mask
merged into grass's height mask (its merge box drawn ticked, the others' empty), row 4 turned into a
water mask painting sand; Apply to terrain. The
saved terrain then holds the heightfield and, at every grid point, the alphas and base material that
the masks give: each mask from the heights (a height mask is its curve of the height scaled to 0..1,
a slope mask its curve of the slope's angle as a fraction of a right angle, to the power 1.5, a water
mask 1 at or below the water level), merged masks multiplied, shares under 15 % of a point's total
dropped and the rest scaled to 255, the base material that of the largest mask. Applied again with
another material, the terrain editor's Paint material list offers the new materials.

Usage: terraformerMasksTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
       [--keep folder]   (the game copy with the window's screenshot, screenshots/terraformerMasks.png)
"""
import math
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demoFlight  # noqa: E402
from makeMissionGuideTest import KEY_F11, KEY_T, Player, ctrl_key, last_line  # noqa: E402

KAVREL = GAME_DIR = CONTENT_DIR = KEEP = None
SIZE = 256

# The window's heightfield settings (terraformerBuild): tile size 8, heights 20 to 200, water at 0.2.
TILE, MIN_HEIGHT, HEIGHT_RANGE, WATER = 8.0, 20.0, 180.0, 0.2

# Window pixels: the editor's Terrain menu and its last item, the Materials pane's rows (row r's
# middle at y 89 + 26 r: its button, material and mask popups, its merge box), the open popups'
# entries (15 pixels each below the row), the chosen mask's curve and the Apply button.
TERRAIN_MENU, TERRAFORMER_ITEM = (219, 9), (254, 411)
ROW_Y = [89 + 26 * r for r in range(6)]
ROW_BUTTON_X, MATERIAL_X, KIND_X, MERGE_X = 307, 366, 455, 508
MATERIAL_ENTRY_X, KIND_ENTRY_X, FIRST_ENTRY_BELOW, ENTRY = 340, 437, 18, 15
MATERIALS, KINDS = ["sand", "grass", "rock", "snow"], ["None", "fBm", "Height", "Slope", "Water"]
CURVE = (296, 260, 288, 112)  # left, top, width, height
APPLY, CLOSE = (524, 43), (242, 43)
# The merge check box's box: 14 x 14 from its left edge, centred on the row.
MERGE_BOX_LEFT, BOX = 502, 14
# The Terrain menu's "Paint material" item and the first entry of the submenu it opens.
PAINT_MATERIAL_ITEM, FIRST_PAINT_MATERIAL = (250, 171), (420, 168)


def curve_value(values, x):
    """A filter curve's value at x: Catmull-Rom through evenly spaced values, the ends extrapolated,
    clamped to 0..1."""
    count = len(values)
    if count < 2:
        return 0.0
    x = min(max(x, 0.0), 1.0)
    f = x * (count - 1)
    i = int(math.floor(f))
    if i >= count - 1:
        return min(max(values[-1], 0.0), 1.0)
    t = f - i
    p1, p2 = values[i], values[i + 1]
    p0 = values[i - 1] if i > 0 else 2 * p1 - p2
    p3 = values[i + 2] if i + 2 < count else 2 * p2 - p1
    v = 0.5 * (t * (t * (t * (3 * p1 - 3 * p2 + p3 - p0) + (2 * p0 - 5 * p1 + 4 * p2 - p3)) + (p2 - p0)) + 2 * p1)
    return min(max(v, 0.0), 1.0)


def read_terrain(path):
    """Heights in world units, the base-material map, the material names and their alpha maps (by the
    names' last parts), of a version-3 ".ter"."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[0] == 3, data[0]
    at = 1
    heights = [h / 32.0 for h in struct.unpack_from("<%dH" % (SIZE * SIZE), data, at)]
    at += 2 * SIZE * SIZE
    base = data[at:at + SIZE * SIZE]
    at += SIZE * SIZE
    names = []
    for _ in range(8):
        n = data[at]
        names.append(data[at + 1:at + 1 + n].decode())
        at += 1 + n
    alphas = {}
    for name in names:
        if name:
            alphas[os.path.basename(name)] = data[at:at + SIZE * SIZE]
            at += SIZE * SIZE
    return heights, base, [n for n in names if n], alphas


def expected_point(h, slope_rise, sand_curve, grass_curve, rock_curve):
    """(sand alpha, grass alpha, base material index) at a point of scaled height h whose steepest
    neighbour rises slope_rise metres over a tile."""
    t = math.atan2(slope_rise, TILE) * 0.6366197723675814
    masks = [curve_value(sand_curve, h), curve_value(grass_curve, h) * curve_value(rock_curve, t ** 1.5),
             0.0 if h > WATER else 1.0]
    material_of = [0, 1, 0]
    w = [0.0, 0.0]
    for value, material in zip(masks, material_of):
        w[material] += value
    total = sum(masks)
    if total == 0:
        w, total = [1.0, 0.0], 1.0
    w = [share if share >= total * 0.15 else 0.0 for share in w]
    kept = sum(w)
    alpha = [min(255, int(share * 255 / kept)) for share in w]
    base, strongest = 0, 0.0
    for value, material in zip(masks, material_of):
        if value > strongest:
            strongest, base = value, material
    return alpha[0], alpha[1], base


def pick(p, popup_x, row, entry_x, entry):
    """Opens row `row`'s popup and clicks its entry number `entry`."""
    p.click(popup_x, ROW_Y[row])
    p.click(entry_x, ROW_Y[row] + FIRST_ENTRY_BELOW + ENTRY * entry)


def open_terraformer(p):
    """F11, CTRL T, Terrain > Terraformer..., then the console says whether the window is awake."""
    p.press([KEY_F11])
    p.f.events += [ctrl_key(KEY_T, True), ctrl_key(KEY_T, False)]
    p.f.wait(5)
    p.click(*TERRAIN_MENU)
    p.click(*TERRAFORMER_ITEM, steps=5)
    p.console('echo("terraformer open " @ TerraformerDlg.isAwake());')


class TerraformerMasks(unittest.TestCase):
    def test_masks_set_in_the_window_paint_the_terrain(self):
        p = Player()
        f = p.f
        p.console("skirmishBotsFight(false);")
        f.arrive()
        f.observe()
        open_terraformer(p)

        # Row 1 (sand, height): its curve's second point dragged to the bottom.
        p.click(ROW_BUTTON_X, ROW_Y[0])
        left, top, width, height = CURVE
        p.point(left + (width - 4) // 4, top + height // 2)
        f.events.append(demoFlight.click(True))
        f.wait(1)
        f.events += demoFlight.mouse(0, height + 20)
        f.wait(1)
        p.at = (p.at[0], p.at[1] + height + 20)
        f.events.append(demoFlight.click(False))
        f.wait(3)
        # Row 3 (rock, slope) multiplies row 2 (grass, height).
        p.click(MERGE_X, ROW_Y[2])
        # Row 4: sand, by a water mask.
        pick(p, MATERIAL_X, 3, MATERIAL_ENTRY_X, MATERIALS.index("sand"))
        pick(p, KIND_X, 3, KIND_ENTRY_X, KINDS.index("Water"))
        p.console('$w = ""; for ($i = 0; $i < 4; $i++) $w = $w @ $TerraformerMask::material[$i] SPC'
                  ' $TerraformerMask::kind[$i] SPC $TerraformerMask::merge[$i] @ ";"; echo("rows " @ $w);')
        p.console('echo("curves " @ $TerraformerMask::curve[0] @ ";" @ $TerraformerMask::curve[1] @ ";" @'
                  ' $TerraformerMask::curve[2]);')
        f.draw_every_frame()
        f.wait(2)
        p.console('screenShot("screenshots/terraformerMasks.png", "PNG");')
        p.click(*APPLY, steps=5)
        p.console('echo("saved " @ Terrain.save("missions/masked.ter"));')
        # Row 1 painting snow instead, applied again: the terrain editor's Paint material list follows,
        # snow first.
        pick(p, MATERIAL_X, 0, MATERIAL_ENTRY_X, MATERIALS.index("snow"))
        p.click(*APPLY, steps=5)
        p.click(*CLOSE)
        p.click(*TERRAIN_MENU)
        p.point(*PAINT_MATERIAL_ITEM)
        f.wait(2)
        p.click(*FIRST_PAINT_MATERIAL)
        p.console('echo("paint material " @ ETerrainEditor.paintMaterial);')
        p.console("quit();")
        f.wait(5)

        result, cwd, holder = demoFlight.replay(KAVREL, GAME_DIR, CONTENT_DIR, f.data(), size=(800, 600), keep=KEEP,
                                                frame_skip=2)
        try:
            out = result.stdout + result.stderr
            self.assertEqual(result.returncode, 0, out)
            self.assertEqual(last_line(out, "terraformer open "), "1", out)
            self.assertEqual(last_line(out, "rows "), "sand Height 0;grass Height 0;rock Slope 1;sand Water 0;", out)
            curves = [[float(v) for v in c.split()] for c in last_line(out, "curves ").split(";")]
            self.assertEqual(curves, [[1, 0, 0, 0, 0], [0, 1, 1, 0.3, 0], [0, 0.3, 1]], out)
            self.assertEqual(last_line(out, "saved "), "1", out)
            self.assertEqual(os.path.basename(last_line(out, "paint material ")), "snow", out)
            heights, base, names, alphas = read_terrain(os.path.join(cwd, "missions", "masked.ter"))
            picture = demoFlight.read_png(os.path.join(cwd, "screenshots", "terraformerMasks.png"))
        finally:
            if holder:
                holder.cleanup()

        # Each merge box is drawn, a dark frame round a light face, the merged row's with a dark tick.
        for row in range(1, 6):
            with self.subTest(merge_box=row):
                top = ROW_Y[row] - BOX // 2
                pixels = [[picture[2][top + j][(MERGE_BOX_LEFT + i) * 3:(MERGE_BOX_LEFT + i) * 3 + 3]
                           for i in range(BOX)] for j in range(BOX)]
                frame = [pixels[j][i] for j in range(BOX) for i in range(BOX) if i in (0, BOX - 1) or j in (0, BOX - 1)]
                inside = [pixels[j][i] for j in range(1, BOX - 1) for i in range(1, BOX - 1)]
                self.assertTrue(all(max(p) < 130 for p in frame), frame)
                self.assertTrue(all(min(p) > 200 or max(p) < 130 for p in inside), inside)
                ticks = sum(1 for p in inside if max(p) < 130)
                if row == 2:
                    self.assertGreaterEqual(ticks, 12)
                else:
                    self.assertEqual(ticks, 0)

        # The heightfield itself: its lowest point at 20, its highest at 200 (in 1/32 steps).
        self.assertEqual(min(heights), MIN_HEIGHT)
        self.assertGreaterEqual(max(heights), MIN_HEIGHT + HEIGHT_RANGE - 1 / 32.0)
        # The names as the masks' rows give them, found as textures in the terrain's own folder.
        self.assertEqual([os.path.basename(n) for n in names], ["sand", "grass"], names)
        sand_curve, grass_curve, rock_curve = curves

        def at(x, y):
            return heights[((y % SIZE) << 8) | (x % SIZE)]

        # The heights came through a truncation to 1/32: every expectation is taken over the range that
        # leaves (the scaled height up to one step higher, the rise a step either way).
        step = 1 / 32.0
        checked = ambiguous = 0
        seen = set()
        for y in range(SIZE):
            for x in range(SIZE):
                centre = at(x, y)
                rise = 0.0
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        d = abs(at(x + dx, y + dy) - centre)
                        rise = max(rise, d * 0.70711 if dx and dy else d)
                h = (centre - MIN_HEIGHT) / HEIGHT_RANGE
                cases = [expected_point(hh, rr, sand_curve, grass_curve, rock_curve)
                         for hh in (h, h + step / HEIGHT_RANGE) for rr in (max(rise - step, 0.0), rise, rise + step)]
                index = (y << 8) | x
                got = (alphas["sand"][index], alphas["grass"][index], base[index])
                where = "at %d %d: height %g rise %g, got %s, expected %s" % (x, y, centre, rise, got, cases)
                for k in range(2):
                    self.assertGreaterEqual(got[k], min(c[k] for c in cases) - 1, where)
                    self.assertLessEqual(got[k], max(c[k] for c in cases) + 1, where)
                bases = {c[2] for c in cases}
                self.assertIn(got[2], bases, where)
                ambiguous += len(bases) > 1
                checked += 1
                seen.add((got[0] == 255, got[1] == 255))
        # The masks' cases all occur: sand alone, grass alone, both.
        self.assertEqual(seen, {(True, False), (False, True), (False, False)})
        self.assertLess(ambiguous, checked // 50)


if __name__ == "__main__":
    args = sys.argv[1:]
    KAVREL, GAME_DIR, CONTENT_DIR = (os.path.abspath(a) for a in args[:3])
    rest = args[3:]
    if rest[:1] == ["--keep"]:
        KEEP = os.path.abspath(rest[1])
        rest = rest[2:]
    unittest.main(argv=[sys.argv[0]] + rest)
