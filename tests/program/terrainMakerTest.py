#!/usr/bin/env python3
"""terrainMaker's materials as the valley's terrain is made: alpha maps that add up everywhere, sand on
the lake's bed and in a ring round its shore, rock on steep slopes, grass on the gentle land between,
and the four textures and the near ground's detail texture written beside the terrain.

Usage: terrainMakerTest.py <path to terrainMaker>
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TERRAIN_MAKER = None
SIZE = 256
WATER = 50.0
SQUARE = 8.0  # the mission's squareSize: the slope's run between neighbouring samples


def read_terrain(path):
    """Heights in world units and the alpha maps by material name, of a version-3 ".ter"."""
    with open(path, "rb") as f:
        data = f.read()
    at = 0
    version = data[at]
    at += 1
    assert version == 3, version
    heights = [h / 32.0 for h in struct.unpack_from("<%dH" % (SIZE * SIZE), data, at)]
    at += 2 * SIZE * SIZE + SIZE * SIZE
    names = []
    for _ in range(8):
        n = data[at]
        names.append(data[at + 1:at + 1 + n].decode())
        at += 1 + n
    alphas = {}
    for name in names:
        if name:
            alphas[name] = data[at:at + SIZE * SIZE]
            at += SIZE * SIZE
    return heights, [n for n in names if n], alphas


class TerrainMaker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        out = os.path.join(cls.dir.name, "valley.ter")
        result = subprocess.run([TERRAIN_MAKER, "--formula", "hills", "--water", "%g" % WATER, "--textures", out],
                                capture_output=True, text=True, timeout=300)
        assert result.returncode == 0, result.stderr
        cls.heights, cls.names, cls.alphas = read_terrain(out)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def height(self, x, y):
        return self.heights[((y % SIZE) << 8) | (x % SIZE)]

    def slope(self, x, y):
        dx = (self.height(x + 1, y) - self.height(x - 1, y)) / (2 * SQUARE)
        dy = (self.height(x, y + 1) - self.height(x, y - 1)) / (2 * SQUARE)
        return math.hypot(dx, dy)

    def dominant(self, x, y):
        i = ((y % SIZE) << 8) | (x % SIZE)
        return max(self.names, key=lambda n: self.alphas[n][i])

    def test_materials_and_textures(self):
        self.assertEqual(self.names, ["sand", "grass", "rock", "snow"])
        for i in range(SIZE * SIZE):
            self.assertEqual(sum(self.alphas[n][i] for n in self.names), 255, i)
        for name in self.names + ["detail"]:
            png = os.path.join(self.dir.name, name + ".png")
            with open(png, "rb") as f:
                header = f.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n", name)
            self.assertEqual(struct.unpack(">II", header[16:24]), (256, 256), name)

    def test_sand_lines_the_lake_and_rings_its_shore(self):
        bed = shore = shore_sandy = 0
        for y in range(SIZE):
            for x in range(SIZE):
                h, steep = self.height(x, y), self.slope(x, y) > 0.4
                if steep:
                    continue
                if h < WATER:
                    bed += 1
                    self.assertEqual(self.dominant(x, y), "sand", (x, y, h))
                elif h < WATER + 1:
                    # Dry land within a unit of the water: sand, whatever grows further up.
                    shore += 1
                    shore_sandy += self.dominant(x, y) == "sand"
        self.assertGreater(bed, 20, "the valley holds a lake")
        self.assertGreater(shore, 5)
        self.assertEqual(shore_sandy, shore)

    def test_rock_on_cliffs_grass_on_gentle_land(self):
        cliffs = gentle = 0
        for y in range(SIZE):
            for x in range(SIZE):
                h, s = self.height(x, y), self.slope(x, y)
                if s > 1.0:
                    cliffs += 1
                    self.assertEqual(self.dominant(x, y), "rock", (x, y, s))
                elif s < 0.25 and WATER + 6 < h < 0.6 * 300:
                    gentle += 1
                    self.assertEqual(self.dominant(x, y), "grass", (x, y, h, s))
        self.assertGreater(cliffs, 100)
        self.assertGreater(gentle, 100)


def main():
    global TERRAIN_MAKER
    TERRAIN_MAKER = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
