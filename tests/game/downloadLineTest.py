#!/usr/bin/env python3
"""The loading line under a download: the rate of the last seconds and the time left, and "Too slow"
only while the rate the least rate is judged by (over its window so far) is under that least rate,
whatever the last few seconds showed, and never while that window is empty (each new batch of file
requests starts it afresh, and its first second over a lossy link often brings nothing yet).

Usage: downloadLineTest.py <path to kavrel> <path to the demo's game folder> <built content folder>
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import twoProcessTest  # noqa: E402

TOO_SLOW = (" Too slow: below 128 bytes a second over 30 seconds the join ends "
            "(set $pref::Net::DownloadMinRate lower to wait longer).")

# The last seconds' rate, the window's rate (the floor 128), and the line shown with 4,000 bytes left.
CASES = [
    ("a steady 400 bytes a second that brought nothing in the last seconds", 0, 400,
     "Nothing arrived in the last seconds."),
    ("a steady 400 bytes a second", 400, 400, "400 bytes a second: about 10 seconds left for this file."),
    ("a burst after a slow window", 2000, 100, "1.9 KB a second: about 2 seconds left for this file." + TOO_SLOW),
    ("an empty window, as in the first second of a new batch of requests", 0, 0,
     "Nothing arrived in the last seconds."),
    ("a window with a few bytes over its seconds so far", 0, 1, "Nothing arrived in the last seconds." + TOO_SLOW),
    ("just at the floor", 50, 128, "50 bytes a second: about 2 minutes left for this file."),
]


class DownloadLine(unittest.TestCase):
    def test_too_slow_is_said_only_when_the_window_is_under_the_least_rate(self):
        with tempfile.TemporaryDirectory() as folder:
            client = twoProcessTest.Peer(os.path.join(folder, "client"), [], video="offscreen")
            try:
                # As a joining client is while a file comes.
                client.type('$Demo::joined = true; $Client::downloadText = "Receiving x.ter: 1 KB of 5 KB";'
                            ' $Client::downloadLeft = 4000;')
                for what, shown, window, line in CASES:
                    with self.subTest(what):
                        client.type(f'onFileDownloadRate("x.ter", {shown}, 128, {window});')
                        self.assertEqual(client.ask("StartNotice.text", "line"), line)
            finally:
                client.quit()


if __name__ == "__main__":
    twoProcessTest.KAVREL, twoProcessTest.GAME_DIR, twoProcessTest.CONTENT_DIR = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
