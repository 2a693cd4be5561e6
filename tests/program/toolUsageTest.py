#!/usr/bin/env python3
"""The content tools' arguments: -h prints the usage and succeeds, and bad arguments print it and
fail, in both cases without writing anything.

Usage: toolUsageTest.py <contentBuilder> <mapToDif> <terrainMaker> <makeVideo>
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = {}

# Per tool, argument lists that are wrong: a misplaced option, a missing file, a word for a number.
BAD_ARGUMENTS = {
    "contentBuilder": [[], ["-x"], ["out", "-x"], ["a", "b", "c", "d", "e", "f"]],
    "mapToDif": [[], ["in.map"], ["-o", "out.dif"], ["in.map", "out.dif", "--texture-size", "big"],
                 ["in.map", "out.dif", "--bogus", "1"], ["in.map", "out.dif", "--lighting", "sunny"]],
    "terrainMaker": [[], ["--bogus", "out.ter"], ["--height", "tall", "out.ter"], ["--formula", "waves", "out.ter"],
                     ["--water", "deep", "out.ter"], ["--water", "-3", "out.ter"]],
    "makeVideo": [[], ["-x"], ["out.ogv", "wide"], ["out.ogv", "--bogus"], ["out.ogv", "1", "2", "3", "4", "5", "6", "7"],
                  ["out.ogv", "--tone-level", "2"]],
}


class ToolUsage(unittest.TestCase):
    def run_tool(self, name, args):
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run([TOOLS[name]] + args, cwd=folder, capture_output=True, text=True, timeout=300)
            return result, os.listdir(folder)

    def test_help_prints_the_usage_and_writes_nothing(self):
        for name in TOOLS:
            for option in ("-h", "--help"):
                with self.subTest(tool=name, option=option):
                    result, written = self.run_tool(name, [option])
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith("usage: " + name), result.stdout)
                    self.assertEqual(written, [])

    def test_bad_arguments_print_the_usage_and_fail_without_writing(self):
        for name, cases in BAD_ARGUMENTS.items():
            for args in cases:
                with self.subTest(tool=name, args=args):
                    result, written = self.run_tool(name, args)
                    self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                    self.assertIn("usage: " + name, result.stderr)
                    self.assertEqual(written, [])


if __name__ == "__main__":
    for key, path in zip(("contentBuilder", "mapToDif", "terrainMaker", "makeVideo"), sys.argv[1:5]):
        TOOLS[key] = os.path.abspath(path)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
