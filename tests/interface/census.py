#!/usr/bin/env python3
"""Compares the C functions the built interface library exports with the description.

Every operation, object and callback the description declares must have its exported functions
in the library, and the library must export no `corvane_` function the description does not
account for. The totals are pinned too, so an operation that goes missing from both the
description and the library is caught as well. Exits with status 1 and one line per problem.

Usage: census.py <description folder> <interface library archive> <nm program>
"""

import pathlib
import re
import subprocess
import sys

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
BLOCK = re.compile(rf"^(record|enum|error|object|callback)\s+({IDENT})\s*\{{$")
MEMBER = re.compile(rf"^(constructor|method)\s+({IDENT})\s*\(")
FUNCTION = re.compile(rf"^function\s+({IDENT})\s*\(")

# The functions that belong to no declaration, with the group each is counted in.
FIXED = {
    "corvane_ffi_core_buffer_free": "buffer",
    "corvane_ffi_core_buffer_from_bytes": "buffer",
    "corvane_ffi_contract_version": "contract version",
}

# Methods per object type, as the application is built against them.
METHODS = {
    "ArchivePreviewQuery": 3,
    "CloneBranchQuery": 2,
    "CommitTreeQuery": 4,
    "CommitTreeSession": 3,
    "DiscardPreparation": 1,
    "FileDiscardPlan": 1,
    "FileInspectionQuery": 3,
    "FileInspectionSession": 10,
    "FilePreviewQuery": 3,
    "IgnorePreparation": 1,
    "LineHistoryQuery": 2,
    "LineHistorySession": 2,
    "RepositoryBootstrapper": 10,
    "RepositoryFileQuery": 2,
    "RepositorySession": 145,
    "RevisionComparison": 5,
    "RevisionComparisonQuery": 3,
    "RevisionReadingQuery": 3,
    "SubmoduleQuery": 3,
}

TOTALS = {
    "methods": 206,
    "constructors": 5,
    "functions": 3,
    "clone": 19,
    "free": 19,
    "callback tables": 2,
    "buffer": 2,
    "contract version": 1,
    "checksums": 217,
}


class DescriptionError(Exception):
    pass


class Description:
    def __init__(self):
        self.objects = {}  # name -> {"constructor": [...], "method": [...]}
        self.callbacks = {}  # name -> [method, ...]
        self.functions = []


def read_description(folder):
    description = Description()
    files = sorted(pathlib.Path(folder).glob("*.idl"))
    if not files:
        raise DescriptionError(f"{folder}: no description files")
    for path in files:
        members = None
        kind = None
        for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            where = f"{path.name}:{number}"
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if kind is None:
                block = BLOCK.match(line)
                function = FUNCTION.match(line)
                if block:
                    kind, name = block.groups()
                    if kind == "object":
                        members = description.objects.setdefault(
                            name, {"constructor": [], "method": []})
                    elif kind == "callback":
                        members = {"method": description.callbacks.setdefault(name, [])}
                elif function:
                    description.functions.append(function.group(1))
                else:
                    raise DescriptionError(f"{where}: unexpected line '{line}'")
            elif line == "}":
                kind = None
            elif kind in ("object", "callback"):
                member = MEMBER.match(line)
                if not member or member.group(1) not in members:
                    raise DescriptionError(f"{where}: cannot read member '{line}'")
                members[member.group(1)].append(member.group(2))
        if kind is not None:
            raise DescriptionError(f"{path.name}: a declaration is not closed")
    return description


def expected_symbols(description):
    """The exported functions the description calls for: symbol -> what it is counted as."""
    symbols = dict(FIXED)

    def add(symbol, group):
        if symbol in symbols:
            raise DescriptionError(f"'{symbol}' is declared twice")
        symbols[symbol] = group

    for name, members in description.objects.items():
        lower = name.lower()
        add(f"corvane_ffi_fn_clone_{lower}", "clone")
        add(f"corvane_ffi_fn_free_{lower}", "free")
        for kind in ("constructor", "method"):
            for member in members[kind]:
                add(f"corvane_ffi_fn_{kind}_{lower}_{member}", kind + "s")
                add(f"corvane_ffi_checksum_{kind}_{lower}_{member}", "checksums")
    for name, methods in description.callbacks.items():
        lower = name.lower()
        add(f"corvane_ffi_fn_init_callback_vtable_{lower}", "callback tables")
        for method in methods:
            add(f"corvane_ffi_checksum_method_{lower}_{method}", "checksums")
    for name in description.functions:
        add(f"corvane_ffi_fn_func_{name}", "functions")
        add(f"corvane_ffi_checksum_func_{name}", "checksums")
    return symbols


def exported_functions(archive, nm):
    """The `corvane_` functions the archive defines and exports."""
    listing = subprocess.run([nm, "--defined-only", "--extern-only", archive],
                             check=True, capture_output=True, text=True).stdout
    exported = set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2].startswith("corvane_"):
            if fields[1] != "T":
                raise DescriptionError(f"'{fields[2]}' is exported but is not a function")
            exported.add(fields[2])
    return exported


def census(description, exported, totals=TOTALS, methods_per_object=METHODS):
    """The problems, one line each: symbols on one side only, then counts that moved."""
    expected = expected_symbols(description)
    problems = [f"declared but not exported: {symbol}"
                for symbol in sorted(set(expected) - exported)]
    problems += [f"exported but not declared: {symbol}"
                 for symbol in sorted(exported - set(expected))]
    counts = {group: 0 for group in totals}
    for group in expected.values():
        counts[group] += 1
    for group, total in totals.items():
        if counts[group] != total:
            problems.append(f"{counts[group]} {group}, expected {total}")
    methods = {name: len(members["method"]) for name, members in description.objects.items()}
    for name in sorted(set(methods) | set(methods_per_object)):
        if methods.get(name) != methods_per_object.get(name):
            problems.append(f"{name}: {methods.get(name, 'no')} methods, "
                            f"expected {methods_per_object.get(name, 'no object')}")
    return problems


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    folder, archive, nm = sys.argv[1:]
    try:
        problems = census(read_description(folder), exported_functions(archive, nm))
    except DescriptionError as error:
        problems = [str(error)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
