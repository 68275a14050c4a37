#!/usr/bin/env python3
"""Fails when the application connects to a bus signal anywhere but in its one helper.

QDBusConnection::connect answers false, and delivers nothing, when the slot's parameter types
are not known to the meta type system where the slot is declared; unchecked, the program never
hears the signal. The application connects bus signals only through connectBusSignal
(platform/bus_signal.cpp), which ends the program with the reason on such a fault; this check
finds a connect called on a QDBusConnection elsewhere: on a variable or parameter declared as one,
on the session or system bus, or on a connection made in place.

Comments and text literals are left out.

Usage: check_bus_connects.py APP_FOLDER
       check_bus_connects.py --self-test
"""

import os
import re
import sys
import tempfile

HELPER = os.path.join("platform", "bus_signal.cpp")
COMMENT_OR_TEXT = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.DOTALL)
DECLARED = re.compile(r'\bQDBusConnection\b\s*[&*]?\s*(?:const\s*[&*]?\s*)?(\w+)\s*[=;({,)\[]')
IN_PLACE = re.compile(
    r'\b(?:QDBusConnection\s*::\s*(?:sessionBus|systemBus|connectToBus|connectToPeer)\s*\('
    r'|QDBusConnection\s*\()')
CONNECT = re.compile(r'\s*(?:\.|->)\s*connect\s*\(')
SOURCE = (".cpp", ".h")


def blank(match):
    return re.sub(r'[^\n]', ' ', match.group(0))


def closing(code, start):
    """The index after the parenthesis that closes the one opened just before `start`."""
    depth = 1
    index = start
    while index < len(code) and depth:
        depth += {"(": 1, ")": -1}.get(code[index], 0)
        index += 1
    return index


def connects(text):
    """The lines of the text that call connect on a QDBusConnection."""
    code = COMMENT_OR_TEXT.sub(blank, text)
    found = set()
    names = {match.group(1) for match in DECLARED.finditer(code)} - {"const"}
    for name in names:
        for match in re.finditer(r'\b' + re.escape(name) + CONNECT.pattern, code):
            found.add(code.count("\n", 0, match.start()) + 1)
    for match in IN_PLACE.finditer(code):
        end = closing(code, match.end())
        if CONNECT.match(code, end):
            found.add(code.count("\n", 0, match.start()) + 1)
    return sorted(found)


def check(app):
    problems = []
    for root, _, files in os.walk(app):
        for name in sorted(files):
            path = os.path.join(root, name)
            if not name.endswith(SOURCE) or os.path.relpath(path, app) == HELPER:
                continue
            with open(path, encoding="utf-8", errors="replace") as file:
                text = file.read()
            for line in connects(text):
                problems.append(f"{path}:{line}: a bus signal connected without "
                                "connectBusSignal: a refused connection goes unnoticed")
    return problems


def self_test():
    cases = {
        "a connect on a parameter fails": (
            "void f(const QDBusConnection& bus, QObject* o) {\n"
            "    QDBusConnection(bus).connect(s, p, i, n, o, SLOT(x()));\n}\n", 1),
        "a connect on a variable fails": (
            "QDBusConnection bus = QDBusConnection::sessionBus();\nbus.connect(s, p, i, n, o, m);\n",
            1),
        "a connect on the session bus fails": (
            "QDBusConnection::sessionBus().connect(s, p, i, n, o, SLOT(x(QString)));\n", 1),
        "the helper passes": ("connectBusSignal(bus, {s, p, i, n}, this, SLOT(x()));\n", 0),
        "Qt's own signals pass": (
            "QDBusConnection bus = QDBusConnection::sessionBus();\n"
            "connect(watcher, &QDBusPendingCallWatcher::finished, this, [] {});\n"
            "QObject::connect(a, &A::b, c, &C::d);\n", 0),
        "a comment naming a connect passes": ("// QDBusConnection::sessionBus().connect(...)\n", 0),
    }
    failures = 0
    for name, (text, expected) in cases.items():
        with tempfile.TemporaryDirectory() as app:
            with open(os.path.join(app, "case.cpp"), "w", encoding="utf-8") as file:
                file.write(text)
            found = len(check(app))
            if found != expected:
                print(f"self-test failed: {name}: {found} found, {expected} expected")
                failures += 1
    with tempfile.TemporaryDirectory() as app:
        os.makedirs(os.path.join(app, "platform"))
        with open(os.path.join(app, HELPER), "w", encoding="utf-8") as file:
            file.write("void g(QDBusConnection bus) { bus.connect(s, p, i, n, r, slot); }\n")
        if check(app):
            print("self-test failed: the helper's own connect is reported")
            failures += 1
    print(f"{len(cases) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


def main():
    arguments = sys.argv[1:]
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) != 1:
        print(__doc__)
        return 2
    problems = check(arguments[0])
    for problem in problems:
        print(problem)
    print(f"{len(problems)} bus signals connected without the helper")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
