#!/usr/bin/env bash
# Runs tintmill.exe under Wine in a fresh prefix, on Xvfb with a window manager, and drives a
# whole session with xdotool through the real common dialogs, radio buttons and message box:
# a raw palette converted to JASC-PAL, then No. Usage: e2e_test.sh <tintmill.exe>
set -euo pipefail
exe=$(realpath "$1")
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

wineboot --init >/dev/null 2>&1
wineserver -w

head -c 768 /dev/urandom >"$work/in.pal"
export TINTMILL_EXE="$exe" TINTMILL_WORK="$work"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    openbox >/dev/null 2>&1 &
    sleep 1
    cd "$TINTMILL_WORK"
    wine "$TINTMILL_EXE" & program=$!

    # Waits for a shown window whose title matches and brings it to the front. Wine makes
    # and drops windows as dialogs open, so a window found may be gone a moment later: retry.
    activate() {
        local deadline=$((SECONDS + 60)) window
        while ((SECONDS < deadline)); do
            window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
            if [ -n "$window" ] && timeout 10 xdotool windowactivate --sync "$window" 2>/dev/null; then
                sleep 0.5
                return 0
            fi
            sleep 0.3
        done
        echo "FAIL: no window \"$1\" appeared" >&2
        return 1
    }
    activate "^Choose source palette filename & type$"
    xdotool type --delay 50 "in.pal"; xdotool key Return
    activate "^Source Palette Type$"
    xdotool key Up        # from the hidden choice up to StarCraft
    activate "^Choose destination palette filename & type$"
    xdotool type --delay 50 "out"; xdotool key Return
    activate "^Destination Palette Type$"
    xdotool key Down      # from the hidden choice round to JASC (Paintshop Pro)
    activate "^Tintmill$"
    xdotool key n         # "Convert another file?" No
    status=0
    wait "$program" || status=$?
    echo "exit status $status"
    exit "$status"
'

# The name was used as typed (no extension added); the text is the palette in JASC-PAL.
expected=$(printf 'JASC-PAL\r\n0100\r\n256\r\n'; od -An -tu1 -w3 -v "$work/in.pal" |
    awk '{ printf "%d %d %d\r\n", $1, $2, $3 }')
[ -f "$work/out" ] || { echo "FAIL: no file 'out' written"; ls "$work"; exit 1; }
if [ "$(cat "$work/out")" != "$expected" ]; then
    echo "FAIL: out is not the palette in JASC-PAL"
    exit 1
fi
echo "PASS"
