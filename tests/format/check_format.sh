#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the tree's .clang-format style, and names each
# such file.
set -euo pipefail
cd "$1"
if ! command -v clang-format >/dev/null; then
    echo "clang-format is not installed; scripts/test installs it." >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
    mapfile -d '' files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) \
        -type f -print0)
fi
# One clang-format per file, so that the names of parallel runs never mix.
report="$(printf '%s\0' "${files[@]}" |
    xargs -0 -n 40 -P "$(nproc)" sh -c \
        'for f; do clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' \
        check | sort)"
if [ -z "$report" ]; then
    echo "All ${#files[@]} sources are formatted."
    exit 0
fi
echo "$(wc -l <<<"$report") of ${#files[@]} sources differ from .clang-format; run" \
    "clang-format -i on them:"
sed 's/^/  /' <<<"$report"
exit 1
