#!/usr/bin/env python3
"""Turns the text catalog's source table into the accessors of LocalizedText.

Usage: generate_catalog.py catalog.tsv OUT_DIR

Writes OUT_DIR/text/catalog_keys.h (the TextId of every key), catalog_stored.inc (the
declarations of the stored accessors, included inside LocalizedText) and catalog_stored.cpp (the
table of keys and English defaults, and the stored accessors). A key whose default takes values,
or that an accessor picks by a value ("chosen"), gets no stored accessor: a hand-written accessor
reads it.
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
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return 'u8"' + escaped + '"'


def read_table(path):
    entries = []
    names = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        where = f"{path}:{number}"
        if len(fields) not in (2, 3) or not KEY.match(fields[0]):
            sys.exit(f"{where}: expected a key, a tab and the English text")
        key, english = fields[0], fields[1].replace("\\n", "\n")
        chosen = len(fields) == 3 and fields[2] == "chosen"
        # A text of the desktop entry or the AppStream metadata: read by their generator only.
        metadata = len(fields) == 3 and fields[2] == "metadata"
        if len(fields) == 3 and not chosen and not metadata:
            sys.exit(f"{where}: the third column may only say chosen or metadata")
        placeholders = [match.group(1) for match in PLACEHOLDER.finditer(english)]
        if chosen and placeholders:
            sys.exit(f"{where}: a chosen text takes no values")
        if any(placeholders) and not all(placeholders):
            sys.exit(f"{where}: mix of positional and plain placeholders")
        name = accessor_name(key)
        if name in names:
            sys.exit(f"{where}: the key {key} gives the name {name} of {names[name]}")
        names[name] = key
        entries.append((key, name, english, not chosen and not metadata and not placeholders))
    return entries


def write_if_changed(path, text):
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main():
    table, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]) / "text"
    out.mkdir(parents=True, exist_ok=True)
    entries = read_table(table)
    notice = "// Generated from catalog.tsv; do not edit."
    header = [notice, "#pragma once", "", "#include <cstddef>", "#include <cstdint>", "",
              "namespace corvane::text {", "", "enum class TextId : std::uint16_t {"]
    header += [f"    {name}," for _, name, _, _ in entries]
    header += ["};", "", f"inline constexpr std::size_t textCount = {len(entries)};", "",
               "}  // namespace corvane::text", ""]
    declarations = [notice]
    definitions = [notice, '#include "text/localized_text.h"', "", "#include <iterator>",
                   "#include <mutex>", "", '#include "text/catalog_keys.h"', "",
                   "namespace corvane::text {", "namespace {", "",
                   "constexpr TextKey entries[] = {"]
    definitions += [f'    {{"{key}", {cpp_string(english)}}},' for key, _, english, _ in entries]
    definitions += [
        "};", "static_assert(std::size(entries) == textCount);", "",
        "// Each stored text is looked up on its first read, once for all threads, and kept.",
        "struct StoredText {", "    std::once_flag once;", "    QString text;", "};", "",
        "StoredText storedTexts[textCount];", "",
        "const QString& stored(TextId id) {",
        "    StoredText& slot = storedTexts[static_cast<std::size_t>(id)];",
        "    std::call_once(slot.once, [&] { slot.text = LocalizedText::lookup(id); });",
        "    return slot.text;", "}", "", "}  // namespace", "",
        "const TextKey& textKey(TextId id) {",
        "    return entries[static_cast<std::size_t>(id)];", "}", "",
        "std::span<const TextKey> catalogEntries() {", "    return entries;", "}", ""]
    for _, name, _, is_stored in entries:
        if is_stored:
            declarations.append(f"static const QString& {name}();")
            definitions.append(
                f"const QString& LocalizedText::{name}() {{ return stored(TextId::{name}); }}")
    definitions += ["", "}  // namespace corvane::text", ""]
    write_if_changed(out / "catalog_keys.h", "\n".join(header))
    write_if_changed(out / "catalog_stored.inc", "\n".join(declarations) + "\n")
    write_if_changed(out / "catalog_stored.cpp", "\n".join(definitions))


if __name__ == "__main__":
    main()
