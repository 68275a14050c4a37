#!/usr/bin/env python3
"""Makes the desktop entry or the AppStream metadata from its template and the text catalog.

Usage: generate_metadata.py TEMPLATE OUTPUT CATALOG TRANSLATIONS_DIR NAME=VALUE...

A template line holding @key@ of a catalog key is written in English and then once for each
translation: a desktop entry's field as Field[zh_CN]=, an XML element with xml:lang. Other
@NAME@ words take the values given.
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape

# Translation file, desktop entry locale, AppStream language.
LANGUAGES = [("corvane_zh_Hans.ts", "zh_CN", "zh-Hans"), ("corvane_zh_Hant.ts", "zh_TW", "zh-Hant")]
KEY = re.compile(r"@([a-z][a-z0-9_]*(?:\.[a-z][a-z0-9_]*)+)@")


def read_catalog(path):
    texts = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            fields = line.split("\t")
            texts[fields[0]] = fields[1]
    return texts


def read_translation(path):
    texts = {}
    for message in ElementTree.parse(path).getroot().iter("message"):
        translation = message.find("translation")
        if translation is not None and translation.text:
            texts[message.get("id")] = translation.text
    return texts


def expand(line, key, text, xml):
    return line.replace(f"@{key}@", escape(text) if xml else text)


def main():
    template, output, catalog, folder = (pathlib.Path(argument) for argument in sys.argv[1:5])
    values = dict(argument.split("=", 1) for argument in sys.argv[5:])
    english = read_catalog(catalog)
    translations = [(read_translation(folder / name), locale, language)
                    for name, locale, language in LANGUAGES]
    xml = template.name.endswith(".xml.in")
    lines = []
    for line in template.read_text(encoding="utf-8").splitlines():
        for name, value in values.items():
            line = line.replace(f"@{name}@", value)
        match = KEY.search(line)
        if not match:
            lines.append(line)
            continue
        key = match.group(1)
        if key not in english:
            sys.exit(f"{template}: {key} is not a key of the catalog")
        lines.append(expand(line, key, english[key], xml))
        for texts, locale, language in translations:
            if key not in texts:
                sys.exit(f"{template}: {key} has no translation for {language}")
            if xml:
                translated = re.sub(r"<(\w+)>", rf'<\1 xml:lang="{language}">', line, count=1)
            else:
                translated = re.sub(r"^(\w+)=", rf"\1[{locale}]=", line, count=1)
            lines.append(expand(translated, key, texts[key], xml))
    text = "\n".join(lines) + "\n"
    output = pathlib.Path(output)
    if not output.exists() or output.read_text(encoding="utf-8") != text:
        output.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
