#!/usr/bin/env bash
# Makes the README's pictures with the programs themselves, so that they show what the
# programs do today: the desktop program's source dialog previewing a palette, and a PNG strip
# that tintmill-convert wrote. Run it after a change the pictures show, and look at them.
# Needs xvfb-run, xdotool and ImageMagick's import (bash .ci/install-deps all).
# Usage: bash docs/make_images.sh [build folder, build/default by default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/default}")
docs=$PWD/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sixteen colours of our own, and a 256-colour palette of each one's ramp from dark to light.
colours="201a2e 4a2545 8c3b4f d6604a f29e4c f7d08a e8f0c9 9fd36b
4ea35b 2e6b5e 1f4a6b 3672a8 58a6d9 a3d5e8 7a6a8f 3d3552"
tr ' ' '\n' <<<"$colours" >"$work/mill-16.hex"
ramp() {
    local step=$1 value=$2
    if ((step < 8)); then
        echo $((value * (step + 1) / 8))
    else
        echo $((value + (255 - value) * (step - 7) / 9))
    fi
}
while read -r hex; do
    for step in $(seq 0 15); do
        printf '%02x%02x%02x\n' "$(ramp "$step" $((16#${hex:0:2})))" \
            "$(ramp "$step" $((16#${hex:2:2})))" "$(ramp "$step" $((16#${hex:4:2})))"
    done
done <"$work/mill-16.hex" >"$work/ramps.hex"

# The strip, as a pixel artist would share the palette.
"$build/cli/tintmill-convert" --to png --cell-size 32 "$work/mill-16.hex" "$docs/strip.png"

# The source dialog with the 256-colour JASC-PAL palette typed in: its preview shows the
# colours and what the file is. Fixed dates keep the file list the same from run to run.
mkdir "$work/palettes"
"$build/cli/tintmill-convert" --to jasc "$work/ramps.hex" "$work/palettes/ramps.pal"
touch -d 2026-01-01T12:00 "$work/palettes"/*
export TINTMILL_BIN="$build/app/tintmill" SHOT="$docs/source-dialog.png"
cd "$work/palettes"
xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
    set -euo pipefail
    "$TINTMILL_BIN" & pid=$!
    window=$(timeout 30 xdotool search --sync --name "Choose source palette filename & type" |
        head -n 1)
    xdotool windowfocus --sync "$window"
    xdotool type --delay 20 ramps.pal
    sleep 1
    # A click on the file in the list closes the name completion popup that covers the dialog.
    xdotool mousemove --window "$window" 160 70 click 1
    sleep 2
    import -window "$window" "$SHOT"
    kill "$pid"
    wait "$pid" || true
'
echo "wrote docs/strip.png and docs/source-dialog.png"
