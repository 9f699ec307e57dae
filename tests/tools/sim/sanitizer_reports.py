"""ThreadSanitizer reports of the programs a test script starts.

Under the tsan preset each script runs with a log_path of its own in TSAN_OPTIONS: a
program it started that reported a race left a file named by that prefix and its process
id. `main` runs the script's tests and fails the script when such a file exists, whatever
the tests themselves saw of the program's exit.
"""

import glob
import os
import sys
import unittest


def log_path():
    """The last log_path of TSAN_OPTIONS (later options override earlier ones)."""
    path = ""
    for option in os.environ.get("TSAN_OPTIONS", "").split(":"):
        if option.startswith("log_path="):
            path = option[len("log_path="):]
    return "" if path in ("stderr", "stdout") else path


def reports():
    """The report files left under this script's prefix, with their text."""
    prefix = log_path()
    if not prefix:
        return []
    found = []
    for name in sorted(glob.glob(glob.escape(prefix) + ".*")):
        with open(name, encoding="utf-8", errors="replace") as report:
            found.append((name, report.read()))
    return found


def main():
    """Runs the calling script's tests; exits 1 when one failed or a program reported."""
    result = unittest.main(module="__main__", exit=False, verbosity=2).result
    left = reports()
    for name, text in left:
        print("ThreadSanitizer report of a program this test started (%s):\n%s" % (name, text),
              file=sys.stderr)
    sys.exit(0 if result.wasSuccessful() and not left else 1)
