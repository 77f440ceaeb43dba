"""Runs unittest names as `python3 -m unittest -v` does, but tells CTest about skips.

Exit status: 0 when every test ran and passed, 1 on any failure or error, 77 when nothing failed
but some test skipped itself (the tests' SKIP_RETURN_CODE), so CTest shows a skip as skipped
rather than as passed.

Usage: run_unittest.py NAME [NAME...]   (module, module.Class or module.Class.method)
"""

import sys
import unittest

SKIPPED = 77


def main(names):
    if not names:
        raise SystemExit(__doc__)
    suite = unittest.defaultTestLoader.loadTestsFromNames(names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful() or result.testsRun == 0:
        return 1
    if result.skipped:
        for test, reason in result.skipped:
            print(f"SKIPPED {test.id()}: {reason}")
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.path.insert(0, ".")
    sys.exit(main(sys.argv[1:]))
