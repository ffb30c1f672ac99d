# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT

"""How every Python test script here names and runs its cases: each case by
its method's name less "test_", which CTest registers one test a case, and
an exit that fails unless some case ran and every case passed."""

import sys
import unittest


def named(*groups):
    """Every case of the unittest classes `groups`: its name, and its id."""
    loader = unittest.TestLoader()
    return {
        method.removeprefix("test_"): f"{group.__module__}.{group.__name__}.{method}"
        for group in groups
        for method in loader.getTestCaseNames(group)
    }


def run(suite):
    """Runs `suite`, naming each case as it goes, and exits with its verdict."""
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


def run_named(cases, chosen):
    """Runs the cases named in `chosen` (every one of `cases`, from named,
    when it is empty), or exits 2 on a name that is none of them."""
    unknown = [case for case in chosen if case not in cases]
    if unknown:
        print(f"no case {', '.join(unknown)}; the cases are: {', '.join(cases)}", file=sys.stderr)
        sys.exit(2)
    run(unittest.TestLoader().loadTestsFromNames([cases[case] for case in chosen or cases]))
