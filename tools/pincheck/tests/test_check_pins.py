#!/usr/bin/env python3
"""The pin check names every line of a block written the earlier way (each
marked "named" in the fixture) and nothing of a block declared through the
kit, and its exit code says which it found."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "check_pins.py")


def run(*paths):
    return subprocess.run([sys.executable, SCRIPT, *paths], capture_output=True, text=True)


class CheckPins(unittest.TestCase):
    def test_every_marked_line_of_an_earlier_block_is_named(self):
        fixture = os.path.join(HERE, "wrong", "block.cpp")
        result = run(fixture)
        self.assertEqual(result.returncode, 1, result.stderr)
        with open(fixture, encoding="utf-8") as f:
            marked = {n for n, line in enumerate(f, 1) if line.rstrip().endswith("// named")}
        named = {int(line.split(":")[1]) for line in result.stdout.splitlines()}
        self.assertEqual(named, marked, result.stdout)
        self.assertIn("a RefreshData override that only forwards", result.stdout)
        self.assertIn("a switch over a pin id", result.stdout)

    def test_a_block_declared_through_the_kit_passes(self):
        result = run(os.path.join(HERE, "right"))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, "")

    def test_a_missing_folder_is_an_error(self):
        self.assertEqual(run(os.path.join(HERE, "no-such-folder")).returncode, 2)


if __name__ == "__main__":
    unittest.main()
