#!/usr/bin/env bash
# Starts the program in a real X window (Xvfb) and checks that its window carries the class the
# desktop entry names, by which a desktop matches the windows to the entry.
set -euo pipefail
program="$1"
desktop="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-window-class-XXXXXX")"
xvfb=""
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
[ -n "$expected" ] || fail "the desktop entry names no StartupWMClass"

exec 3>"$work/display"
# By default the server resets whenever its last client leaves: each poll below connects and
# leaves, and a reset while the program is connecting is a display the program cannot open.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 600); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
# The display has no session bus: without an address the D-Bus library forks to start one, and
# in a sanitized build that child can wait for good on the allocator's lock, and the program on
# the child, so that its window never comes.
env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
    TMPDIR="$work" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$program" >"$work/program.log" 2>&1 &
app=$!

classes=""
for _ in $(seq 1 1200); do
    for window in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        class="$(xprop -id "$window" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = //p')"
        [ -n "$class" ] && classes="$class"
    done
    [ -n "$classes" ] && break
    kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/program.log")"
    sleep 0.1
done
[ -n "$classes" ] || fail "no window of the program appeared"
case "$classes" in
    *"\"$expected\""*) echo "The window's class is $classes." ;;
    *) fail "the window's class $classes does not name $expected" ;;
esac
