#!/usr/bin/env python3
"""The packages that scripts/run and scripts/package install, with everything they depend on,
start no server: none ships a systemd socket, a systemd service that keeps running (one of
another type than oneshot) or an init script that starts a daemon. The set is the one
`scripts/install-deps --list` prints; the test set (`--list tests`) holds the servers the tests
start themselves, and must keep them out of the other.

Usage: build_set_test.py SOURCE_FOLDER

Reads the installed packages' dependencies and files from dpkg, which scripts/test has just
made install both sets.
"""
import os
import re
import subprocess
import sys

SERVICE = re.compile(r"^(/usr)?/lib/systemd/system/[^/]+\.(service|socket)$|^/etc/init\.d/[^/]+$")


def listed(root, *arguments):
    out = subprocess.run([os.path.join(root, "scripts", "install-deps"), "--list", *arguments],
                         check=True, capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


def installed_packages():
    """Each installed package's dependencies (lists of alternatives), and who provides what."""
    out = subprocess.run(
        ["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Package}\t${Provides}\t"
         "${Pre-Depends}\t${Depends}\n"],
        check=True, capture_output=True, text=True).stdout
    depends = {}
    providers = {}
    for line in out.splitlines():
        status, name, provides, pre_depends, plain_depends = line.split("\t")
        if not status.startswith("ii"):
            continue
        groups = []
        for field in (pre_depends, plain_depends):
            for group in filter(None, (part.strip() for part in field.split(","))):
                groups.append([re.split(r"[\s(:]", alternative.strip())[0]
                               for alternative in group.split("|")])
        depends[name] = groups
        providers.setdefault(name, set()).add(name)
        for provided in filter(None, (part.strip() for part in provides.split(","))):
            providers.setdefault(re.split(r"[\s(:]", provided)[0], set()).add(name)
    return depends, providers


def closure(names, depends, providers):
    seen = set()
    missing = []
    pending = list(names)
    while pending:
        name = pending.pop()
        packages = providers.get(name, set())
        if not packages:
            missing.append(name)
            continue
        for package in packages:
            if package in seen:
                continue
            seen.add(package)
            for group in depends[package]:
                # The dependency is met by whichever alternative is installed.
                met = [alternative for alternative in group if alternative in providers]
                pending.extend(met[:1] if met else group[:1])
    return seen, missing


def starts_a_daemon(path):
    """Whether the unit or init script runs a process that stays, a server."""
    if path.endswith(".socket"):
        return True
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            text = file.read()
    except OSError:
        return False
    if path.endswith(".service"):
        kind = re.search(r"^Type\s*=\s*(\S+)", text, re.MULTILINE)
        return (kind.group(1) if kind else "simple") != "oneshot"
    return "start-stop-daemon" in text


def servers(package):
    out = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True).stdout
    return [path for path in out.splitlines() if SERVICE.match(path) and starts_a_daemon(path)]


def main():
    root = sys.argv[1]
    build = listed(root)
    tests = listed(root, "tests")
    failures = []
    if "openssh-server" in build or "xvfb" in build or "lintian" in build:
        failures.append("the build set holds a test tool")
    if not {"openssh-server", "xvfb", "lintian"} <= set(tests):
        failures.append("the test set lacks the SSH server, the X server or lintian")
    depends, providers = installed_packages()
    packages, missing = closure(build, depends, providers)
    for name in missing:
        failures.append(f"{name} is not installed (scripts/test installs it)")
    for package in sorted(packages):
        for path in servers(package):
            failures.append(f"{package} starts a server: {path}")
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures), file=sys.stderr)
        return 1
    print(f"The {len(build)} packages of the build set and the {len(packages)} they bring "
          "start no server.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
