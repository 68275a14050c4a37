#!/usr/bin/env python3
"""Makes the documents the Debian package carries beside the program, compressed as Debian's
tools compress them (gzip at its best, no file name, no time stamp).

Usage: generate_package_documents.py manual CATALOG OUTPUT VERSION DATE SUMMARY
       generate_package_documents.py changelog OUTPUT VERSION DATE MAINTAINER

The manual page is made from the option table that `corvane --help` prints, the catalog's
"launch.usage" text, so the two never differ. The changelog names the release in the Debian
changelog format.
"""
import datetime
import gzip
import re
import sys

ROW = re.compile(r"^  (\S.*?)\s{2,}(\S.*)$")


def write_compressed(path, text):
    with open(path, "wb") as file:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=file, mtime=0) as out:
            out.write(text.encode("utf-8"))


def roff(text):
    """Text safe in a roff line: backslashes and hyphens escaped, no leading control mark."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def usage_text(catalog):
    with open(catalog, encoding="utf-8") as file:
        for line in file:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "launch.usage":
                return fields[1].replace("\\n", "\n")
    sys.exit(f"{catalog}: the catalog has no launch.usage text")


def manual(catalog, output, version, date, summary):
    lines = usage_text(catalog).split("\n")
    synopsis = lines[0].split("%@", 1)[1].strip()
    page = [
        f'.TH CORVANE 1 "{date}" "Corvane {version}" "User Commands"',
        ".SH NAME",
        f"corvane \\- {roff(summary)}",
        ".SH SYNOPSIS",
        ".B corvane",
        roff(synopsis),
        ".SH DESCRIPTION",
    ]
    options_started = False
    for line in lines[1:]:
        if not line.strip():
            continue
        row = ROW.match(line)
        if row:
            page += [".TP", f"\\fB{roff(row.group(1))}\\fR", roff(row.group(2))]
        elif line.endswith(":"):
            if not options_started:
                options_started = True
                page.append(".SH OPTIONS")
            else:
                page += [".PP", roff(line)]
        else:
            page += [".PP", roff(line)] if options_started else [roff(line)]
    write_compressed(output, "\n".join(page) + "\n")


def changelog(output, version, date, maintainer):
    day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    stamp = day.strftime("%a, %d %b %Y %H:%M:%S +0000")
    text = (f"corvane ({version}) unstable; urgency=medium\n\n"
            f"  * Release {version}.\n\n"
            f" -- {maintainer}  {stamp}\n")
    write_compressed(output, text)


def main():
    kind = sys.argv[1]
    if kind == "manual" and len(sys.argv) == 7:
        manual(*sys.argv[2:])
    elif kind == "changelog" and len(sys.argv) == 6:
        changelog(*sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
