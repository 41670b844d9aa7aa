#!/usr/bin/env bash
# Runs tintmill.exe under Wine, in a fresh prefix, on Xvfb with a window manager, and drives
# whole sessions with xdotool through the real common dialogs, radio buttons and message
# boxes, as a person would:
#   1. two cycles: a raw palette to JASC-PAL, Yes, then that JASC-PAL to RIFF, No;
#   2. cancel at the first dialog: status 0, nothing written;
#   3. the same type twice: no file created;
#   4. a broken source: an error box titled "Tintmill" that names the file, a non-zero
#      status, and the existing destination keeps its bytes;
#   5. file names with non-ASCII letters, picked in the lists (an existing destination is
#      replaced without a question);
#   6. the preview: with a palette selected in the open dialog, a screenshot shows its
#      colours in the panel's cells, in their places; then the type window has the keyboard
#      focus by itself, after the open dialog and again after the save dialog, the arrows
#      move it without picking, and Space picks (StarCraft after two arrows down, then JASC
#      after two arrows up in the destination's type window);
#   7. at twice the scale (192 dots per inch) on a 1280 x 800 screen, the open dialog lies
#      within the screen, its panel showing the selected palette.
# Skipped (77) where this machine cannot run the build's programs.
# Usage: e2e_test.sh <probe.exe> <tintmill.exe>
set -euo pipefail
probe=$(realpath "$1")
exe=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/wine_loader.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
startWineSession "$probe" "$exe"
"$server" -w

mkdir "$work/files"
cd "$work/files"
head -c 768 /dev/urandom >in.pal
printf 'JASC-PAL\r\n0100\r\n256\r\n1 2\r\n' >broken.pal
printf 'keep these bytes' >kept.pal
cp in.pal 'Palette-ü-ß.pal'
printf 'to be replaced' >'Farbe-ö.pal'
# The preview's palette: entry i is (i, 255 - i, (37 i + 11) mod 256).
for ((i = 0; i < 256; ++i)); do
    printf "$(printf '\\%03o\\%03o\\%03o' $i $((255 - i)) $(((37 * i + 11) % 256)))"
done >swatches.pal

export TINTMILL_EXE="$exe" TINTMILL_LOADER="$loader"
onDisplay 1024x768 openbox '
    # A file name typed into the dialog that is up, then Enter.
    answer() {
        activate "$1" >/dev/null
        xdotool type --delay 50 "$2"
        xdotool key Return
    }
    # The type window: each choice is clicked.
    choose() {
        local window
        window=$(activate "$1")
        case $2 in
        JASC) xdotool mousemove --window "$window" 30 16 click 1 ;;
        MS) xdotool mousemove --window "$window" 30 32 click 1 ;;
        SC) xdotool mousemove --window "$window" 30 48 click 1 ;;
        esac
    }
    # Ends the session: waits for the program and prints its exit status.
    finish() {
        local status=0
        wait "$1" || status=$?
        echo "$status" >"$2"
    }

    source=Choose\ source\ palette\ filename\ \&\ type
    dest=Choose\ destination\ palette\ filename\ \&\ type

    echo "session 1: two cycles"
    "$TINTMILL_LOADER" "$TINTMILL_EXE" & program=$!
    answer "^$source\$" in.pal
    choose "^Source Palette Type\$" SC
    answer "^$dest\$" first
    choose "^Destination Palette Type\$" JASC
    activate "^Tintmill\$" >/dev/null
    xdotool key y
    answer "^$source\$" first
    choose "^Source Palette Type\$" JASC
    answer "^$dest\$" second.pal
    choose "^Destination Palette Type\$" MS
    activate "^Tintmill\$" >/dev/null
    xdotool key n
    finish "$program" status-1

    echo "session 2: cancel at once"
    "$TINTMILL_LOADER" "$TINTMILL_EXE" & program=$!
    activate "^$source\$" >/dev/null
    xdotool key Escape
    finish "$program" status-2

    echo "session 3: the same type twice"
    "$TINTMILL_LOADER" "$TINTMILL_EXE" & program=$!
    answer "^$source\$" in.pal
    choose "^Source Palette Type\$" SC
    answer "^$dest\$" same.pal
    choose "^Destination Palette Type\$" SC
    activate "^Tintmill\$" >/dev/null
    xdotool key n
    finish "$program" status-3

    echo "session 4: a broken source"
    # Wine traces the text of each message box it shows.
    WINEDEBUG=trace+msgbox "$TINTMILL_LOADER" "$TINTMILL_EXE" 2>message-box.txt & program=$!
    answer "^$source\$" broken.pal
    choose "^Source Palette Type\$" JASC
    answer "^$dest\$" kept.pal
    choose "^Destination Palette Type\$" SC
    activate "^Tintmill\$" >/dev/null
    xdotool key Return
    finish "$program" status-4

    echo "session 5: non-ASCII file names"
    # Wine reads the keyboard map once, at its start, and mistypes letters that xdotool
    # maps onto spare keys on the fly: a German map has keys of their own for ü, ö and ß.
    setxkbmap de
    "$TINTMILL_LOADER" "$TINTMILL_EXE" & program=$!
    answer "^$source\$" "Palette-ü-ß.pal"
    choose "^Source Palette Type\$" SC
    answer "^$dest\$" "Farbe-ö.pal"
    choose "^Destination Palette Type\$" MS
    activate "^Tintmill\$" >/dev/null
    xdotool key n
    finish "$program" status-5

    echo "session 6: the preview, and the keyboard"
    "$TINTMILL_LOADER" "$TINTMILL_EXE" & program=$!
    dialog=$(activate "^$source\$")
    # The dialog opens in the folder last used: swatches.pal is the last of its seven
    # palettes. Clicked again while the list may still be filling; the screen is checked below.
    for ((try = 0; try < 10; ++try)); do
        xdotool mousemove --window "$dialog" 156 $((42 + 17 * 6)) click 1
        sleep 1
        import -window root -depth 8 txt:../open-dialog.txt
        ! grep -q "#00FF0B" ../open-dialog.txt || break
    done
    xdotool key Return
    # No click and no activation: the window must take the focus itself, within a few
    # seconds, each time it is shown; without it, the keys below would go nowhere. Wine
    # makes and drops windows meanwhile, so a lookup may fail: retry.
    expectFocus() {
        local focused
        for ((try = 0; try < 30; ++try)); do
            focused=$(xdotool getwindowfocus getwindowname 2>/dev/null) || true
            [ "$focused" != "$1" ] || return 0
            sleep 0.3
        done
        echo "FAIL: $2, the type window did not have the keyboard focus (\"$focused\" had it)" >&2
        return 1
    }
    expectFocus "Source Palette Type" "after the open dialog"
    # The arrows only move the focus, as in Qt: Space then picks StarCraft.
    xdotool key Down Down space
    answer "^$dest\$" arrows.pal
    # The focus is on the choice last used, StarCraft: two arrows up, and Space picks JASC.
    expectFocus "Destination Palette Type" "after the save dialog"
    xdotool key Up Up space
    activate "^Tintmill\$" >/dev/null
    xdotool key n
    finish "$program" status-6
'

# Twice the scale, as Windows sets it for the user; Wine reads it as each program starts.
"$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
"$server" -w
# No window manager: as on Windows, nothing but the program places and sizes its windows.
onDisplay 1280x800 none '
    source=Choose\ source\ palette\ filename\ \&\ type
    echo "session 7: twice the scale"
    "$TINTMILL_LOADER" "$TINTMILL_EXE" & program=$!
    # The dialog, once shown and given the keyboard.
    dialog=$(focused "^$source\$") || dialog=
    [ -n "$dialog" ] || { echo "FAIL: no open dialog at twice the scale" >&2; exit 1; }
    sleep 1
    # The first file of the list, then the last: swatches.pal.
    xdotool mousemove --window "$dialog" 312 88 click 1
    xdotool key End
    for ((try = 0; try < 10; ++try)); do
        sleep 1
        import -window root -depth 8 txt:../open-dialog-2x.txt
        ! grep -q "#00FF0B" ../open-dialog-2x.txt || break
    done
    xdotool getwindowgeometry "$dialog" >geometry-7.txt
    xdotool key Escape
    status=0
    wait "$program" || status=$?
    echo "$status" >status-7
'

jasc=$(printf 'JASC-PAL\r\n0100\r\n256\r\n'; od -An -tu1 -w3 -v in.pal |
    awk '{ printf "%d %d %d\r\n", $1, $2, $3 }')
hexOf() { od -An -tx1 -v "$1"; }
riffHex=$({ printf 'RIFF\020\004\000\000PAL data\004\004\000\000\000\003\000\001'
    od -An -tu1 -w3 -v in.pal | while read -r r g b; do
        printf "$(printf '\\%03o\\%03o\\%03o\\000' "$r" "$g" "$b")"
    done; } | od -An -tx1 -v)

[ "$(cat status-1)" = 0 ] || fail "session 1 ended with status $(cat status-1)"
[ -f first ] || fail "session 1 wrote no file \"first\" (the name is used as typed)"
[ "$(cat first)" = "$jasc" ] || fail "\"first\" is not the raw palette in JASC-PAL"
[ "$(hexOf second.pal)" = "$riffHex" ] || fail "second.pal is not the palette as RIFF"

[ "$(cat status-2)" = 0 ] || fail "session 2 ended with status $(cat status-2)"

[ "$(cat status-3)" = 0 ] || fail "session 3 ended with status $(cat status-3)"
[ ! -e same.pal ] || fail "session 3 created same.pal for equal types"

[ "$(cat status-4)" != 0 ] || fail "session 4 ended with status 0 after a failure"
[ "$(cat kept.pal)" = "keep these bytes" ] || fail "session 4 changed the existing destination"
shown=$(sed -n 's/.*MSGBOX_OnInit L"\(.*\)"$/\1/p' message-box.txt)
[[ $shown == *broken.pal* ]] || fail "the error box does not name the file: \"$shown\""
echo "error box: $shown"

[ "$(cat status-5)" = 0 ] || fail "session 5 ended with status $(cat status-5)"
[ "$(hexOf 'Farbe-ö.pal')" = "$riffHex" ] || fail "Farbe-ö.pal is not Palette-ü-ß.pal as RIFF"

[ "$(cat status-6)" = 0 ] || fail "session 6 ended with status $(cat status-6)"
swatchesJasc=$(printf 'JASC-PAL\r\n0100\r\n256\r\n'; od -An -tu1 -w3 -v swatches.pal |
    awk '{ printf "%d %d %d\r\n", $1, $2, $3 }')
[ "$(cat arrows.pal)" = "$swatchesJasc" ] ||
    fail "session 6: arrows.pal is not swatches.pal, read as StarCraft, in JASC-PAL"
# Where each of three colours of the palette is drawn: left, top, width, height, pixels.
# Its entries 0, 17 and 255 must be square cells on the diagonal, in that order.
cell() {
    awk -v colour="$1" '$3 == colour {
            split($1, p, /[,:]/); x = p[1]; y = p[2]; n++
            if (n == 1 || x < l) l = x; if (n == 1 || x > r) r = x
            if (n == 1 || y < t) t = y; if (n == 1 || y > b) b = y
        } END { if (n) print l, t, r - l + 1, b - t + 1, n; else print "none" }' ../open-dialog.txt
}
read -r l0 t0 w0 h0 n0 <<<"$(cell '#00FF0B')" || true
read -r l17 t17 w17 h17 n17 <<<"$(cell '#11EE80')" || true
read -r l255 t255 w255 h255 n255 <<<"$(cell '#FF00E6')" || true
echo "cells 0, 17, 255 drawn at: $l0,$t0 ${w0}x$h0; $l17,$t17 ${w17}x$h17; $l255,$t255 ${w255}x$h255"
[ "$l0" != none ] && [ "$l17" != none ] && [ "$l255" != none ] ||
    fail "the open dialog's panel does not show the selected palette's colours"
for c in 0 17 255; do
    w=$((w$c)) h=$((h$c)) n=$((n$c))
    ((w >= 4 && w == h && n == w * h)) || fail "entry $c is not drawn as one square cell"
done
step=$((l17 - l0))
((step > w0 && t17 - t0 == step && l255 - l0 == 15 * step && t255 - t0 == 15 * step)) ||
    fail "entries 0, 17 and 255 are not in their places in a 16 x 16 grid"

[ "$(cat status-7)" = 0 ] || fail "session 7 ended with status $(cat status-7)"
# Without a window manager, the window is the dialog with its frame.
read -r x y <<<"$(sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p' geometry-7.txt)"
read -r w h <<<"$(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' geometry-7.txt)"
echo "open dialog at twice the scale: ${w}x$h at $x,$y on a 1280 x 800 screen"
((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 800)) ||
    fail "the open dialog at twice the scale leaves the screen (${w}x$h at $x,$y)"
for colour in '#00FF0B' '#11EE80' '#FF00E6'; do
    grep -q "$colour" ../open-dialog-2x.txt ||
        fail "at twice the scale, the panel does not show the colour $colour of the palette"
done

leftovers=$(ls -A | grep -vxE 'in.pal|broken.pal|kept.pal|Palette-ü-ß.pal|first|second.pal|Farbe-ö.pal|status-[0-9]|message-box.txt|geometry-7.txt|swatches.pal|arrows.pal' || true)
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
echo "PASS"
