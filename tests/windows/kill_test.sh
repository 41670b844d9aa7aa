#!/usr/bin/env bash
# tintmill-convert.exe killed under Wine while its new file exists: the source is a JASC-PAL
# palette with a blue value of 400 million leading zeros, so the program spends seconds
# reading it with the new file open and marked for deletion. The system must remove that
# file when the program dies, and the existing destination must keep its bytes.
# Skipped (77) where this machine cannot run the build's programs.
# Usage: kill_test.sh <probe.exe> <tintmill-convert.exe>
set -euo pipefail
probe=$(realpath "$1")
program=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
bash "$here/wine_run.sh" "$probe" "$probe" || status=$?
[ "$status" != 77 ] || exit 77
[ "$status" = 0 ] || fail "the probe program failed under Wine (status $status)"

cd "$work"
mkdir out
{
    printf 'JASC-PAL\r\n0100\r\n256\r\n1 2 '
    head -c 400000000 /dev/zero | tr '\0' '0'
    printf '7\r\n'
    for ((i = 0; i < 255; i++)); do printf '9 9 9\r\n'; done
} >slow.pal

for kill in 1 2 3 4 5; do
    printf 'the old palette' >out/dest.pal
    wine "$program" --from jasc --to raw slow.pal out/dest.pal & runner=$!
    # Once the new file is there (and a moment later, marked), kill the program.
    deadline=$((SECONDS + 60))
    until ls -A out | grep -q '^\.tintmill-'; do
        ((SECONDS < deadline)) || fail "kill $kill: the new file never appeared"
        sleep 0.05
    done
    sleep 0.3
    # The Windows process itself, whose first word is the program (Z:\... or /...); wine
    # may run it under another process than $runner.
    pkill -KILL -f '^[^ ]*tintmill-convert\.exe' || fail "kill $kill: the program had ended"
    wait "$runner" 2>/dev/null || true
    timeout 60 wineserver -w || fail "Wine did not wind down after kill $kill"
    left=$(ls -A out | grep -v '^dest\.pal$' || true)
    [ -z "$left" ] || fail "kill $kill left $left behind"
    [ "$(cat out/dest.pal)" = "the old palette" ] || fail "kill $kill changed the destination"
done
echo "PASS: 5 kills while the new file was being written; nothing left behind"
