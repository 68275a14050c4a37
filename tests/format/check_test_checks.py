#!/usr/bin/env python3
"""Fails when a test file uses one of QtTest's check macros.

The suite runs GoogleTest. QtTest's checks (QVERIFY, QCOMPARE, the waiting QTRY_ forms, QFAIL,
QSKIP and their kin) record a failure only inside a QtTest run: in a GoogleTest test, a failed
check records nothing GoogleTest sees and returns from the test body, which then passes, and
whatever came after the check never ran. The suite waits with its own helpers, which fail the
GoogleTest test. QtTest's other helpers (key clicks, QSignalSpy) are fine.

Comments and text literals are left out: a comment may name a macro.

Usage: check_test_checks.py FOLDER...
       check_test_checks.py --self-test
"""

import os
import re
import sys
import tempfile

COMMENT_OR_TEXT = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.DOTALL)
CHECK = re.compile(
    r'\b(QTRY_\w+|QVERIFY\w*|QCOMPARE\w*|QFAIL|QSKIP|QEXPECT_FAIL|QFETCH\w*|QTEST|QTEST_\w+|QWARN)\b')
SOURCE = (".cpp", ".cc", ".cxx", ".h", ".hpp")


def blank(match):
    return re.sub(r'[^\n]', ' ', match.group(0))


def uses(text):
    """The (line, macro) pairs of the text's QtTest checks, outside comments and literals."""
    code = COMMENT_OR_TEXT.sub(blank, text)
    return [(code.count("\n", 0, match.start()) + 1, match.group(1))
            for match in CHECK.finditer(code)]


def check(folders):
    problems = []
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(SOURCE):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as file:
                    text = file.read()
                for line, macro in uses(text):
                    problems.append(f"{path}:{line}: {macro} is a QtTest check: in a GoogleTest "
                                    "test it never fails; wait with the suite's waitFor and "
                                    "assert with GoogleTest")
    return problems


def self_test():
    # The samples spell each check's name as a join of two pieces, so that a scan of the suite's
    # own files for these names never stops at this one.
    verify, compare, wait = "QVER" + "IFY", "QCOM" + "PARE", "QTRY" + "_"
    cases = {
        "a waiting check fails": (f"{wait}VERIFY(window.isVisible());\n", 1),
        "a waiting comparison with a timeout fails": (
            f"{wait}COMPARE_WITH_TIMEOUT(a, b, 100);\n", 1),
        "a check with a message fails": (f"{verify}2(ok, \"why\");\n", 1),
        "a comparison fails": (f"  {compare}(size, 2);\n", 1),
        "a skip fails": ("QSK" + "IP(\"later\");\n", 1),
        "the suite's own wait passes": (
            "ASSERT_TRUE(test::waitFor([&] { return shown.isVisible(); }));\n", 0),
        "QtTest's key clicks pass": ("QTest::keyClicks(field, \"fix\");\n", 0),
        "a comment naming a macro passes": (f"// never {wait}VERIFY here\n/* {compare} */\n", 0),
        "a text naming a macro passes": (f"const char* t = \"{verify}(x)\";\n", 0),
        "a name that only ends like one passes": ("int MYQVERIFY = 0;\n", 0),
    }
    failures = 0
    for name, (text, expected) in cases.items():
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "case_test.cpp"), "w", encoding="utf-8") as file:
                file.write(text)
            found = len(check([folder]))
            if found != expected:
                print(f"self-test failed: {name}: {found} uses found, {expected} expected")
                failures += 1
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


def main():
    arguments = sys.argv[1:]
    if arguments == ["--self-test"]:
        return self_test()
    if not arguments or any(argument.startswith("-") for argument in arguments):
        print(__doc__)
        return 2
    problems = check(arguments)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} QtTest checks in test files")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
