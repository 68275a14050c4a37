#!/usr/bin/env python3
"""Turns the text catalog's source table into the accessors of LocalizedText.

Usage: generate_catalog.py catalog.tsv OUT_DIR

Writes OUT_DIR/text/catalog_keys.h (one TextKey constant per key), catalog_stored.inc (the
declarations of the stored accessors, included inside LocalizedText) and catalog_stored.cpp
(their definitions). A key whose default takes values gets no stored accessor: a hand-written
accessor formats it.
"""
import pathlib
import re
import sys

KEY = re.compile(r"^[a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*)+$")
PLACEHOLDER = re.compile(r"%(\d+\$)?(@|d|ld|u|llu)")


def accessor_name(key):
    words = [word for word in re.split(r"[._]", key) if word]
    return words[0] + "".join(word[:1].upper() + word[1:] for word in words[1:])


def cpp_string(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return 'u8"' + escaped + '"'


def read_table(path):
    entries = []
    seen = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        key, separator, english = line.partition("\t")
        if not separator or not KEY.match(key):
            sys.exit(f"{path}:{number}: expected a key, a tab and the English text")
        if key in seen:
            sys.exit(f"{path}:{number}: the key {key} is listed twice")
        name = accessor_name(key)
        if name in seen.values():
            sys.exit(f"{path}:{number}: the key {key} gives an accessor name already taken")
        seen[key] = name
        entries.append((key, name, english.replace("\\n", "\n")))
    return entries


def write_if_changed(path, text):
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main():
    table, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]) / "text"
    out.mkdir(parents=True, exist_ok=True)
    entries = read_table(table)
    header = ["// Generated from catalog.tsv; do not edit.", "#pragma once", "",
              '#include "text/text_key.h"', "", "namespace corvane::text::keys {", ""]
    for key, name, english in entries:
        header.append(f'inline constexpr TextKey {name}{{"{key}", {cpp_string(english)}}};')
    header += ["", "}  // namespace corvane::text::keys", ""]
    declarations = ["// Generated from catalog.tsv; do not edit."]
    definitions = ["// Generated from catalog.tsv; do not edit.",
                   '#include "text/localized_text.h"', "", '#include "text/catalog_keys.h"', "",
                   "namespace corvane::text {", ""]
    for key, name, english in entries:
        if PLACEHOLDER.search(english):
            continue
        declarations.append(f"static const QString& {name}();")
        definitions += [f"const QString& LocalizedText::{name}() {{",
                        f"    static const QString text = lookup(keys::{name});",
                        "    return text;", "}", ""]
    definitions += ["}  // namespace corvane::text", ""]
    write_if_changed(out / "catalog_keys.h", "\n".join(header))
    write_if_changed(out / "catalog_stored.inc", "\n".join(declarations) + "\n")
    write_if_changed(out / "catalog_stored.cpp", "\n".join(definitions))


if __name__ == "__main__":
    main()
