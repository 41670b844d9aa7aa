#!/usr/bin/env bash
# The Wine launcher's two paths, with stand-in loaders: one that cannot run anything makes it
# report a skip (77) with the reason; one that can makes it run the program with its
# arguments, after the probe. Usage: wine_probe_test.sh <wine_run.sh> <probe.exe>
set -euo pipefail
launcher=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '#!/bin/sh\necho "cannot execute binary file: Exec format error" >&2\nexit 126\n' >"$work/broken"
printf '#!/bin/sh\necho "$*" >>"%s/runs"\n' "$work" >"$work/working"
chmod +x "$work/broken" "$work/working"

status=0
output=$(TINTMILL_WINE="$work/broken" bash "$launcher" "$probe" program.exe 2>&1) || status=$?
[ "$status" = 77 ] || fail "a loader that cannot run the probe gave status $status, not 77"
grep -qE "SKIPPED: this machine cannot run (32|64)-bit Windows programs under Wine .*Exec format error" \
    <<<"$output" || fail "no reason given: $output"

TINTMILL_WINE="$work/working" bash "$launcher" "$probe" program.exe --to raw 'a b.pal' ||
    fail "a loader that can run the probe made the launcher fail"
[ "$(cat "$work/runs")" = "$probe
program.exe --to raw a b.pal" ] || fail "runs were: $(cat "$work/runs")"
echo "PASS"
