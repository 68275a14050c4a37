#!/usr/bin/env python3
"""Checks the interface description files on their own, without the generator.

Every type a field, case, parameter or result names must be a built-in type or declared once
across all files; names of declarations, of a record's fields and of an enumeration's cases must
not repeat. Exits with status 1 and one line per problem otherwise.

Usage: check_description.py <description folder>
"""

import pathlib
import re
import sys

BUILTINS = {"Bool", "UInt8", "UInt32", "Int32", "UInt64", "Int64", "String", "Data"}
WRAPPERS = {"Optional", "Sequence"}
IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
BLOCK = re.compile(rf"^(record|enum|error|object|callback)\s+({IDENT})\s*\{{$")
FUNCTION = re.compile(rf"^function\s+({IDENT})\s*\((.*)\)(.*)$")
FIELD = re.compile(rf"^({IDENT})\s*:\s*(.+)$")
# A parameter may be marked secret: its value is wiped from the interface's buffers.
PARAMETER = re.compile(rf"^({IDENT})\s*:\s*(?:secret\s+)?(.+)$")
CASE = re.compile(rf"^({IDENT})$")
ERROR_CASE = re.compile(rf"^({IDENT})\s*\((.*)\)$")
MEMBER = re.compile(rf"^(constructor|method)\s+({IDENT})\s*\((.*)\)(.*)$")
SNAKE = re.compile(r"^[a-z][a-z0-9]*(_[a-z0-9]+)*$")
UPPER_CAMEL = re.compile(r"^[A-Z][A-Za-z0-9]*$")


class Description:
    def __init__(self):
        self.declared = {}  # name -> "file:line"
        self.uses = []  # (type text, "file:line")
        self.problems = []

    def problem(self, where, text):
        self.problems.append(f"{where}: {text}")

    def declare(self, name, where):
        if name in BUILTINS or name in WRAPPERS:
            self.problem(where, f"'{name}' is a built-in type name")
        elif name in self.declared:
            self.problem(where, f"'{name}' is already declared at {self.declared[name]}")
        else:
            self.declared[name] = where

    def use_parameters(self, text, where):
        """Records the types of a comma-separated `name: Type` list; returns the names."""
        names = []
        for part in split_top_level(text):
            match = PARAMETER.match(part)
            if not match:
                self.problem(where, f"cannot read parameter '{part}'")
                continue
            names.append(match.group(1))
            self.uses.append((match.group(2).strip(), where))
        return names

    def use_result(self, text, where):
        """Reads `[-> Type] [throws Name]` after a parameter list."""
        match = re.match(rf"^\s*(?:->\s*(.+?))?\s*(?:throws\s+({IDENT}))?\s*$", text)
        if not match:
            self.problem(where, f"cannot read result '{text.strip()}'")
            return
        if match.group(1):
            self.uses.append((match.group(1), where))
        if match.group(2):
            self.uses.append((match.group(2), where))


def split_top_level(text):
    parts, depth, current = [], 0, ""
    for char in text:
        if char == "<":
            depth += 1
        elif char == ">":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def type_names(text):
    """The declared names a type refers to, or None when the type is malformed."""
    text = text.strip()
    match = re.match(rf"^({IDENT})\s*<(.*)>$", text)
    if match:
        if match.group(1) not in WRAPPERS:
            return None
        return type_names(match.group(2))
    if re.match(rf"^{IDENT}$", text):
        return [] if text in BUILTINS else [text]
    return None


def check_unique(description, names, what, where):
    seen = set()
    for name in names:
        if name in seen:
            description.problem(where, f"{what} '{name}' repeats")
        seen.add(name)


def read_file(description, path):
    block = None  # (kind, name, member names, where)
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        where = f"{path.name}:{number}"
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if block is None:
            match = BLOCK.match(line)
            if match:
                description.declare(match.group(2), where)
                block = (match.group(1), match.group(2), [], where)
                continue
            match = FUNCTION.match(line)
            if match:
                description.declare(match.group(1), where)
                description.use_parameters(match.group(2), where)
                description.use_result(match.group(3), where)
                continue
            description.problem(where, f"unexpected line '{line}'")
            continue
        kind, name, members, start = block
        if line == "}":
            if not members:
                description.problem(start, f"'{name}' declares nothing")
            what = "case" if kind in ("enum", "error") else "member"
            check_unique(description, members, what, start)
            block = None
            continue
        if kind == "record":
            match = FIELD.match(line)
            if not match:
                description.problem(where, f"cannot read field '{line}'")
                continue
            if not SNAKE.match(match.group(1)):
                description.problem(where, f"field '{match.group(1)}' is not snake_case")
            members.append(match.group(1))
            description.uses.append((match.group(2), where))
        elif kind == "enum":
            match = CASE.match(line)
            if not match or not UPPER_CAMEL.match(line):
                description.problem(where, f"case '{line}' is not an UpperCamelCase name")
                continue
            members.append(line)
        elif kind == "error":
            match = ERROR_CASE.match(line)
            if not match:
                description.problem(where, f"cannot read error case '{line}'")
                continue
            members.append(match.group(1))
            check_unique(description, description.use_parameters(match.group(2), where),
                         "parameter", where)
        else:
            match = MEMBER.match(line)
            if not match:
                description.problem(where, f"cannot read member '{line}'")
                continue
            members.append(match.group(2))
            check_unique(description, description.use_parameters(match.group(3), where),
                         "parameter", where)
            description.use_result(match.group(4), where)
    if block is not None:
        description.problem(block[3], f"'{block[1]}' is not closed")


def check(folder):
    description = Description()
    files = sorted(pathlib.Path(folder).glob("*.idl"))
    if not files:
        description.problem(folder, "no description files")
    for path in files:
        read_file(description, path)
    for text, where in description.uses:
        names = type_names(text)
        if names is None:
            description.problem(where, f"malformed type '{text}'")
            continue
        for name in names:
            if name not in description.declared:
                description.problem(where, f"type '{name}' is not declared")
    return description.problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
