#!/usr/bin/env python3
"""Fails when a file of the application includes a folder above its own.

The application's folders form layers, from the bottom: bindings, platform, settings, text,
client, monitor, previews, store, the view kit, the views, the shell, the windows, and the
program's entry. A file may include its own folder and the folders below it. The views' areas
(views/diff, views/status, ...) share one layer; among them, and among all folders, the includes
may form no circle.

A few includes that still run up are listed, one "file included-header" pair a line, in a file
given with --known: they are left for the work that moves those models beside their views. The
check fails on any other, and on a listed one that is gone, so that the list only shrinks.

Usage: check_includes.py APP_FOLDER [--known FILE]
       check_includes.py --self-test
"""

import os
import re
import sys
import tempfile

LAYERS = [
    "bindings",
    "platform",
    "settings",
    "text",
    "client",
    "monitor",
    "previews",
    "store",
    "views/kit",
    "views",
    "shell",
    "windows",
    "",  # main.cpp
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(relative_path):
    """The folder a file or an include belongs to: views/<area> for the views, else its top."""
    parts = relative_path.split("/")
    if len(parts) == 1:
        return ""
    if parts[0] == "views" and len(parts) > 2:
        return "views/" + parts[1]
    return parts[0]


def layer_of(folder):
    if folder == "views/kit":
        return LAYERS.index("views/kit")
    if folder.startswith("views"):
        return LAYERS.index("views")
    return LAYERS.index(folder) if folder in LAYERS else None


def app_files(app):
    for directory, _, names in os.walk(app):
        for name in sorted(names):
            if name.endswith((".h", ".cpp", ".inc")):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, app).replace(os.sep, "/"), path


def find_circle(edges):
    """A circle among the folders, as a list of folders, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in sorted(edges.get(node, ())):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                circle = visit(target)
                if circle:
                    return circle
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            circle = visit(node)
            if circle:
                return circle
    return None


def check(app, known=frozenset()):
    problems = []
    seen_known = set()
    folders = {folder_of(relative) for relative, _ in app_files(app)}
    edges = {}
    for relative, path in app_files(app):
        source = folder_of(relative)
        source_layer = layer_of(source)
        if source_layer is None:
            problems.append(f"{relative}: folder '{source}' has no place among the layers")
            continue
        with open(path, encoding="utf-8", errors="replace") as file:
            text = file.read()
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            if "/" not in included:
                continue  # beside the file, or generated
            target = folder_of(included)
            if target not in folders or target == source:
                continue  # a generated header, a header beside the file, or its own folder
            target_layer = layer_of(target)
            if target_layer is None:
                continue
            line = text.count("\n", 0, match.start()) + 1
            if (relative, included) in known:
                seen_known.add((relative, included))
                continue
            if target_layer > source_layer:
                problems.append(f"{relative}:{line}: includes \"{included}\", "
                                f"from '{target}', which is above '{source or 'main'}'")
            edges.setdefault(source, set()).add(target)
    for relative, included in sorted(known - seen_known):
        problems.append(f"{relative}: no longer includes \"{included}\": remove it from the "
                        "list of known upward includes")
    circle = find_circle(edges)
    if circle:
        problems.append("these folders include each other in a circle: " +
                        " -> ".join(folder or "main" for folder in circle))
    return problems


def self_test():
    cases = {
        "an include from below passes": ({"store/a.h": '#include "client/b.h"\n',
                                          "client/b.h": ""}, 0),
        "an include from above fails": ({"store/a.h": "", "client/b.h": '#include "store/a.h"\n'}, 1),
        "the kit may not include a view": ({"views/kit/k.h": '#include "views/diff/d.h"\n',
                                            "views/diff/d.h": ""}, 1),
        "views include each other in a circle": ({"views/a/a.h": '#include "views/b/b.h"\n',
                                                  "views/b/b.h": '#include "views/a/a.h"\n'}, 1),
        "an unknown folder fails": ({"extra/x.h": ""}, 1),
    }
    known_cases = {
        "a listed upward include passes": ({"client/b.h": '#include "store/a.h"\n', "store/a.h": ""},
                                           {("client/b.h", "store/a.h")}, 0),
        "a listed include that is gone fails": ({"client/b.h": "", "store/a.h": ""},
                                                {("client/b.h", "store/a.h")}, 1),
    }
    failures = 0
    everything = {name: (files, frozenset(), expected) for name, (files, expected) in cases.items()}
    everything.update({name: (files, frozenset(known), expected)
                       for name, (files, known, expected) in known_cases.items()})
    for name, (files, known, expected) in everything.items():
        with tempfile.TemporaryDirectory() as app:
            for relative, text in files.items():
                os.makedirs(os.path.join(app, os.path.dirname(relative)), exist_ok=True)
                with open(os.path.join(app, relative), "w", encoding="utf-8") as file:
                    file.write(text)
            found = len(check(app, known))
            if (found > 0) != (expected > 0):
                print(f"self-test failed: {name}: {found} problems")
                failures += 1
    print(f"{len(everything) - failures} passed, {failures} failed")
    return 1 if failures else 0


def read_known(path):
    known = set()
    with open(path, encoding="utf-8") as file:
        for line in file:
            line = line.split("#", 1)[0].strip()
            if line:
                relative, included = line.split()
                known.add((relative, included))
    return frozenset(known)


def main():
    arguments = sys.argv[1:]
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) == 3 and arguments[1] == "--known":
        known = read_known(arguments[2])
    elif len(arguments) == 1:
        known = frozenset()
    else:
        print(__doc__)
        return 2
    problems = check(arguments[0], known)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} include problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
