#!/usr/bin/env bash
# A precompiled header that the compiler cache hands out must have been made from the headers'
# bytes as they stand. g++ tells a header it has already read from one it has not by those bytes,
# and the preprocessed text a cache may compare leaves comments out: a header made before a
# comment changed brings its file in a second time, and the unit fails on redefinitions.
#
# usage: precompiled_header_cache_test.sh LAUNCHER
set -euo pipefail
launcher="$1"
if ! command -v ccache > /dev/null; then
    echo "ccache is not installed: nothing to check."
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/include" "$work/build"
export CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=true
unset CCACHE_DISABLE CCACHE_RECACHE CCACHE_READONLY CCACHE_DIRECT CCACHE_NODIRECT CCACHE_DEPEND \
    CCACHE_NODEPEND

write_header() {
    printf '#pragma once\n// %s\nstruct Counted {\n    int count = 0;\n};\n' "$1" \
        > "$work/include/counted.h"
}
printf '#pragma GCC system_header\n#include "%s/include/counted.h"\n' "$work" > "$work/build/pch.hxx"
printf '/* made by the build */\n' > "$work/build/pch.hxx.cxx"
write_unit() {
    printf '#include "counted.h"\nint main() { return Counted{}.count + %s; }\n' "$1" > "$work/unit.cpp"
}

# Each step runs as the build runs it: from the build folder, through the launcher.
build() {
    (cd "$work/build" &&
        "$launcher" c++ -std=c++17 -Winvalid-pch -x c++-header -include "$work/build/pch.hxx" \
            -MD -MT pch.hxx.gch -MF pch.hxx.gch.d -o pch.hxx.gch -c "$work/build/pch.hxx.cxx" &&
        "$launcher" c++ -std=c++17 -Winvalid-pch -I"$work/include" -include "$work/build/pch.hxx" \
            -MD -MT unit.o -MF unit.o.d -o unit.o -c "$work/unit.cpp")
}

# The cache's own settings are the user's: the launcher must hold whatever they say.
check() {
    export CCACHE_DIR="$work/cache-$1"
    mkdir -p "$CCACHE_DIR"
    printf '%s\n' "$2" > "$CCACHE_DIR/ccache.conf"
    rm -f "$work/build/pch.hxx.gch" "$work/build/unit.o"
    write_header "the first words"
    write_unit 0
    build
    rm -f "$work/build/pch.hxx.gch" "$work/build/unit.o"
    # A comment of the header changes, and the unit with it, so that the unit is compiled again.
    write_header "other words"
    write_unit 1
    if ! build; then
        echo "FAIL ($1): the unit did not compile against the precompiled header the cache handed out."
        exit 1
    fi
}

check defaults ""
check without-direct-mode "direct_mode = false"
echo "The unit compiled against a precompiled header made from its header as it stands."
