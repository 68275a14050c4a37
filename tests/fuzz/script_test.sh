#!/usr/bin/env bash
# scripts/fuzz over a stand-in for the fuzz program: a run that ends with a failing exit status
# but names no failing input (a leak, or a crash outside the reading of an input) is reported
# with its status, the script fails and the run's log is kept; runs that end well leave no log.
#   script_test.sh PATH-TO-SCRIPTS-FUZZ
set -euo pipefail
script="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-fuzz-script-XXXXXX")"
trap 'rm -rf "$work"' EXIT

cat >"$work/program" <<'PROGRAM'
#!/usr/bin/env bash
# Prints what the fuzz program prints; the target "leaking" then ends as LeakSanitizer ends it.
case "$1" in
--list) printf 'leaking\nclean\n' ;;
--make-corpus) mkdir -p "$2/leaking" "$2/clean" ;;
--corpus)
    target="$4"
    echo "fuzz $target: 10 inputs (0 regression rows, 1 corpus inputs, 9 mutated, seed 1) in 0.1 s; 5 parsed, the others refused; 0 failed"
    sleep 0.2
    if [ "$target" = leaking ]; then
        echo "ERROR: LeakSanitizer: detected memory leaks" >&2
        exit 23
    fi
    ;;
esac
PROGRAM
chmod +x "$work/program"

fail() {
    echo "FAILED: $*" >&2
    echo "--- output:" >&2
    cat "$work/out" >&2
    exit 1
}

run() {
    local status=0
    CORVANE_FUZZ_PROGRAM="$work/program" CORVANE_FUZZ_SECONDS="${seconds:-1}" \
        CORVANE_FUZZ_FAILURES="$work/failures-$1" "$script" "${@:2}" >"$work/out" 2>&1 ||
        status=$?
    echo "$status"
}

[ "$(run all)" = 1 ] || fail "a run that ended with exit status 23 let the script succeed"
grep -q "^leaking: .* 0 failing, [1-9][0-9]* of [1-9][0-9]* runs failed" "$work/out" ||
    fail "the leaking target's runs are not counted as failed"
grep -q "ended with exit status 23" "$work/out" || fail "the exit status is not reported"
grep -q "^clean: .* 0 failing, 0 of [1-9][0-9]* runs failed" "$work/out" ||
    fail "the clean target's runs are counted as failed"
kept="$(find "$work/failures-all/leaking/logs" -name 'run-*.log' | head -n 1)"
[ -n "$kept" ] || fail "the failed run's log was not kept"
grep -q "LeakSanitizer" "$kept" || fail "the kept log does not hold the run's output"
grep -q "exit status 23" "$kept" || fail "the kept log does not say the exit status"
[ ! -e "$work/failures-all/clean/logs" ] || fail "a log of a run that ended well was kept"

[ "$(run clean clean)" = 0 ] || fail "runs that ended well made the script fail"

# A time spent before a target's first run began (the clock counts whole seconds) still runs
# the target once, and its failed run still fails the script.
[ "$(seconds=0 run none)" = 1 ] || fail \
    "a target whose time was spent before it ran let the script succeed"
grep -q "^leaking: .* 0 failing, 1 of 1 runs failed" "$work/out" ||
    fail "a target whose time was spent before it ran is not run once"
grep -q "^clean: .* 0 failing, 0 of 1 runs failed" "$work/out" ||
    fail "a target whose time was spent before it ran is not listed"
echo "scripts/fuzz reports failed runs and keeps their logs"
