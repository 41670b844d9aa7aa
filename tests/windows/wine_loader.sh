# Shared by the scripts that start Windows programs under Wine; sourced, not run.

# The bitness of the Windows program $1 (32 or 64), from the magic number of its PE
# optional header; fails for anything else.
peBits() {
    local header magic
    header=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    magic=$(od -An -tx2 -j$((header + 24)) -N2 "$1" 2>/dev/null | tr -d ' ')
    case $magic in
    010b) echo 32 ;;
    020b) echo 64 ;;
    *) return 1 ;;
    esac
}

# The Wine loader that can start the Windows program $1: TINTMILL_WINE when set; for a
# 64-bit program the 64-bit loader, since Debian's `wine` always starts the 32-bit one
# first, which a kernel without 32-bit support cannot run; otherwise `wine`.
wineLoader() {
    if [ -n "${TINTMILL_WINE:-}" ]; then
        echo "$TINTMILL_WINE"
        return
    fi
    if [ "$(peBits "$1")" = 64 ]; then
        if command -v wine64; then
            return
        fi
        # Debian keeps it off the PATH, beside the 32-bit loader: /usr/lib/wine/wine64.
        local wine beside
        if wine=$(command -v wine); then
            beside=$(dirname "$(readlink -f "$wine")")/../lib/wine/wine64
            if [ -x "$beside" ]; then
                readlink -f "$beside"
                return
            fi
        fi
    fi
    echo wine
}

# The wineserver that goes with the loader $1: the one beside it, or the one on the PATH.
wineServerFor() {
    local beside
    beside=$(dirname "$(command -v "$1" || echo "$1")")/wineserver
    if [ -x "$beside" ]; then
        echo "$beside"
    else
        echo wineserver
    fi
}

# Starts a session for the Windows program $2 in a Wine prefix of its own, inside a new
# scratch folder that goes on exit: sets `work`, `loader` and `server`. Exits with 77
# (skipped) where the probe program $1 of the same build cannot run, and fails where it
# runs but fails.
startWineSession() {
    work=$(mktemp -d)
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    loader=$(wineLoader "$2")
    server=$(wineServerFor "$loader")
    trap '"$server" -k 2>/dev/null || true; rm -rf "$work"' EXIT
    local status=0
    bash "$(dirname "${BASH_SOURCE[0]}")/wine_run.sh" "$1" "$1" || status=$?
    [ "$status" != 77 ] || exit 77
    if [ "$status" != 0 ]; then
        echo "FAIL: the probe program failed under Wine (status $status)" >&2
        exit 1
    fi
}

# Runs the bash commands $3, under `set -euo pipefail`, on a virtual X display of $1 pixels
# (WIDTHxHEIGHT), with the helpers that find windows (window_helpers.sh) sourced; under the
# window manager openbox when $2 is "openbox", or with none when it is "none", so that
# nothing but the program places and sizes its windows. Fails as the commands do.
onDisplay() {
    local manager
    case $2 in
    openbox) manager='openbox >/dev/null 2>&1 & sleep 1' ;;
    none) manager= ;;
    *)
        echo "onDisplay: no window manager \"$2\"" >&2
        return 1
        ;;
    esac
    TINTMILL_WINDOW_HELPERS=$(realpath "$(dirname "${BASH_SOURCE[0]}")/window_helpers.sh") \
        xvfb-run -a -s "-screen 0 ${1}x24" bash -c "set -euo pipefail
$manager
source \"\$TINTMILL_WINDOW_HELPERS\"
$3"
}
