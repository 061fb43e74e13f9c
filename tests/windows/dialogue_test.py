#!/usr/bin/python3
"""okmiar.exe under Wine, with the real cmd.exe running TITLE and pause,
behind pipes: the exact bytes (CP852, CR LF), the exit code and the windows.

Usage: dialogue_test.py GOLDEN_DIR COMMAND...   (COMMAND runs okmiar.exe)
"""
import subprocess
import sys
import unittest

GOLDEN_DIR = sys.argv[1]
COMMAND = sys.argv[2:]
# cmd.exe itself, run the same way as the program.
CMD = COMMAND[:-1] + ["cmd", "/c", "pause"]


def run(command, data):
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, timeout=120)


class Dialogue(unittest.TestCase):
    def test_exact_transcript(self):
        with open(f"{GOLDEN_DIR}/dialogue.cp852", "rb") as golden:
            expected = golden.read().replace(b"\n", b"\r\n")
        # Whatever the interpreter's pause writes follows the closing line.
        expected += run(CMD, b"").stdout
        result = run(COMMAND, b"1460\n1000\n100\n")
        self.assertEqual(result.stdout, expected)
        self.assertEqual(result.returncode, 0)

    def test_windows(self):
        # The rows where double precision would differ come out right too,
        # whatever precision the C runtime left in the x87 control word.
        rows = [
            (b"1460 1000 100", b"20440"),
            (b"1460 8192 50", b"78840"),
            (b"1452 20480 30", b"119064"),
            (b"1500 2048 40", b"18000"),
            (b"1200 1000 100", b"19200"),
            (b"1280 1000 100", b"20480"),
            (b"960 1000 100", b"19200"),
            (b"1500 10000 100", b"192000"),
            (b"1200 1000 75", b"16800"),
            (b"1200 20000 15", b"57600"),
            (b"1200 250000 0.3", b"16800"),
            (b"1460 1.5 0.1", b"2920"),
            (b"1460 1000 0", b"0"),
            (b"1460 0 100", b"0"),
            (b"-1460 1000 100", b"18980"),
            (b"-1280 1000 100", b"19200"),
            (b"1460 1000 -100", b"-18980"),
            (b"1460abc 1000 100", b"0"),
            (b"1460 1000 1e39", b"2147483647"),
            (b"", b"0"),
        ]
        for typed, rwin in rows:
            with self.subTest(typed=typed):
                result = run(COMMAND, typed + b"\n")
                self.assertIn(b"\r\nTwoje RWIN: " + rwin + b"\r\n\r\n", result.stdout)
                self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
