#!/usr/bin/env bash
# Runs tintmill.exe under Wine, in a fresh prefix, on Xvfb with a window manager, and checks
# that the file dialogs' preview panel describes the file that Open would take, reading the
# panel's caption from outside the program (preview_caption.exe) and its colours from the
# screen:
#   1. first.pal (raw) clicked in the list: the panel shows it;
#   2. a name typed into "File name" that no file has: "No such file", and its colours go;
#   3. rainbow.pal (JASC-PAL) typed over it: the panel shows rainbow.pal, colours and all,
#      and still does once Shift+Tab has moved the focus back into the list;
#   4. sixteen.pal (a 16-colour JASC-PAL file with LF line ends) typed: the panel says that
#      this program converts other JASC-PAL files, and tintmill-convert this one;
#   5. rainbow.pal typed again and opened: chosen as "Microsoft", the destination dialog's
#      panel shows it as RIFF reads it, and above the colours, with the system's warning
#      sign, what its content looks like.
# Skipped (77) where this machine cannot run the build's programs.
# Usage: preview_test.sh <probe.exe> <tintmill.exe> <preview_caption.exe>
set -euo pipefail
probe=$(realpath "$1")
exe=$(realpath "$2")
caption=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
source "$here/wine_loader.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
startWineSession "$probe" "$exe"
"$server" -w

mkdir "$work/files"
cd "$work/files"
# first.pal: entry i is (i, 255 - i, (37 i + 11) mod 256); entry 0 is #00FF0B.
for ((i = 0; i < 256; ++i)); do
    printf "$(printf '\\%03o\\%03o\\%03o' $i $((255 - i)) $(((37 * i + 11) % 256)))"
done >first.pal
# rainbow.pal: entry i is ((200 + i) mod 256, 3 i mod 256, 255 - i); entry 0 is #C800FF.
{
    printf 'JASC-PAL\r\n0100\r\n256\r\n'
    for ((i = 0; i < 256; ++i)); do
        printf '%d %d %d\r\n' $(((200 + i) % 256)) $((3 * i % 256)) $((255 - i))
    done
} >rainbow.pal
printf 'JASC-PAL\n0100\n16\n' >sixteen.pal
for ((i = 0; i < 16; ++i)); do
    printf '%d %d %d\n' $((16 * i)) 205 172
done >>sixteen.pal

export TINTMILL_EXE="$exe" TINTMILL_LOADER="$loader" TINTMILL_CAPTION="$caption"
onDisplay 1024x768 openbox '
    source=Choose\ source\ palette\ filename\ \&\ type
    dest=Choose\ destination\ palette\ filename\ \&\ type

    # What the panel of the dialog titled $1 says.
    panel() {
        "$TINTMILL_LOADER" "$TINTMILL_CAPTION" "$@" 2>/dev/null | tr -d "\r"
    }
    # Waits until the panel of the dialog titled $1 says $2 (the panel reads on a thread
    # of its own), or shows $2 as its warning when $4 is "warning"; fails with what it says
    # instead.
    expectPanel() {
        local shown
        for ((try = 0; try < 40; ++try)); do
            shown=$(panel "$1" ${4:-}) || true
            [ "$shown" != "$2" ] || return 0
            sleep 0.5
        done
        echo "FAIL: $3: the panel says \"$shown\", not \"$2\"" >&2
        return 1
    }
    # Waits until the screen shows the colour $1 (#RRGGBB), or no longer shows it when $2
    # is "gone"; fails saying $3.
    expectColour() {
        for ((try = 0; try < 20; ++try)); do
            # grep reads to the end: with -q, import would die of a broken pipe.
            if import -window root -depth 8 txt:- | grep "$1" >/dev/null; then
                [ "${2:-}" = gone ] || return 0
            else
                [ "${2:-}" != gone ] || return 0
            fi
            sleep 0.5
        done
        echo "FAIL: $3" >&2
        return 1
    }

    "$TINTMILL_LOADER" "$TINTMILL_EXE" & program=$!
    dialog=$(activate "^$source\$")
    expectPanel "$source" "" "as the dialog opens"
    # The first row of the list, clicked again while the list may still be filling.
    for ((try = 0; try < 10; ++try)); do
        xdotool mousemove --window "$dialog" 156 42 click 1
        sleep 1
        [ "$(panel "$source")" != "768 bytes of RGB. Choose StarCraft to convert it." ] || break
    done
    expectPanel "$source" "768 bytes of RGB. Choose StarCraft to convert it." \
        "first.pal clicked in the list"
    expectColour "#00FF0B" shown "the colours of first.pal are not shown"

    # Alt+N: the "File name" box, its text selected, so that typing replaces it.
    xdotool key alt+n
    xdotool type --delay 50 nothing.pal
    expectPanel "$source" "No such file" "nothing.pal typed"
    expectColour "#00FF0B" gone "a name no file has leaves the colours of first.pal shown"

    xdotool key alt+n
    xdotool type --delay 50 sixteen.pal
    expectPanel "$source" "JASC-PAL, 16 colours. This program converts 256-colour JASC (Paintshop Pro) files with CR LF line ends; tintmill-convert converts this one." "sixteen.pal typed"

    xdotool key alt+n
    xdotool type --delay 50 rainbow.pal
    expectPanel "$source" "JASC-PAL, 256 colours. Choose JASC (Paintshop Pro) to convert it." \
        "rainbow.pal typed"
    expectColour "#C800FF" shown "the colours of rainbow.pal are not shown"
    xdotool key shift+Tab
    sleep 1
    expectPanel "$source" "JASC-PAL, 256 colours. Choose JASC (Paintshop Pro) to convert it." \
        "after Shift+Tab"
    xdotool key Return

    window=$(activate "^Source Palette Type\$")
    xdotool mousemove --window "$window" 30 32 click 1
    activate "^$dest\$" >/dev/null
    expectPanel "$dest" "Read as Microsoft: 256 colours" "rainbow.pal chosen as Microsoft"
    expectPanel "$dest" "This file looks like a JASC (Paintshop Pro) palette, not Microsoft: the colours shown are what Microsoft would make of it" \
        "the warning for rainbow.pal chosen as Microsoft" warning
    xdotool key Escape
    status=0
    wait "$program" || status=$?
    [ "$status" = 0 ] || { echo "FAIL: the program ended with status $status" >&2; exit 1; }
'
leftovers=$(ls -A | grep -vxE 'first.pal|rainbow.pal|sixteen.pal' || true)
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
echo "PASS"
