#!/usr/bin/env bash
# The Wine launcher's paths. With stand-in loaders: one that cannot run anything makes it
# report a skip (77) with the reason; one that can makes it run the program with its
# arguments, after the probe; on a machine like Debian without 32-bit support (its `wine`
# fails as below, its 64-bit loader works), a 64-bit build runs on the 64-bit loader and a
# 32-bit one is skipped with the loader's words. Then this machine's own loaders, whose
# answer to --version says what the launcher must do with the build's probe.
# Usage: wine_probe_test.sh <wine_run.sh> <probe.exe>
set -euo pipefail
launcher=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Enough of a Windows program of $1 bits for the launcher to tell which it is.
fakeProgram() {
    local magic='\013\001'
    [ "$1" = 32 ] || magic='\013\002'
    {
        printf 'MZ'
        head -c 58 /dev/zero
        printf '\100\000\000\000PE\000\000'
        head -c 20 /dev/zero
        printf "$magic"
    } >"$2"
}
fakeProgram 32 "$work/probe32.exe"
fakeProgram 64 "$work/probe64.exe"
fakeProgram 64 "$work/program.exe"

# A loader that writes its name and arguments to "runs".
working() {
    printf '#!/bin/sh\necho "%s $*" >>"%s/runs"\n' "$(basename "$1")" "$work" >"$1"
    chmod +x "$1"
}
runs() { cat "$work/runs"; rm -f "$work/runs"; }

printf '#!/bin/sh\necho "cannot execute binary file: Exec format error" >&2\nexit 126\n' >"$work/broken"
chmod +x "$work/broken"
working "$work/working"

status=0
output=$(TINTMILL_WINE="$work/broken" bash "$launcher" "$probe" program.exe 2>&1) || status=$?
[ "$status" = 77 ] || fail "a loader that cannot run the probe gave status $status, not 77"
grep -qE "SKIPPED: this machine cannot run (32|64)-bit Windows programs under Wine .*Exec format error" \
    <<<"$output" || fail "no reason given: $output"

TINTMILL_WINE="$work/working" bash "$launcher" "$probe" program.exe --to raw 'a b.pal' ||
    fail "a loader that can run the probe made the launcher fail"
[ "$(runs)" = "working $probe
working program.exe --to raw a b.pal" ] || fail "runs were: $(runs)"

# Debian without 32-bit support: /usr/bin/wine is a script that execs the 32-bit loader.
mkdir -p "$work/debian/bin" "$work/debian/lib/wine"
printf '#!/bin/sh\necho "/usr/bin/wine: 40: exec: /usr/lib/wine/wine: Exec format error" >&2\nexit 126\n' \
    >"$work/debian/bin/wine"
chmod +x "$work/debian/bin/wine"
working "$work/debian/lib/wine/wine64"
# Only the commands the launcher needs, so that no real wine64 on the PATH stands in.
for tool in bash od tr head dirname readlink; do
    ln -s "$(command -v "$tool")" "$work/debian/bin/$tool"
done
debian() { env -u TINTMILL_WINE PATH="$work/debian/bin" bash "$launcher" "$@"; }

debian "$work/probe64.exe" "$work/program.exe" --to raw x.pal ||
    fail "the 64-bit build did not run with a working 64-bit loader"
[ "$(runs)" = "wine64 $work/probe64.exe
wine64 $work/program.exe --to raw x.pal" ] || fail "64-bit runs were: $(runs)"

status=0
output=$(debian "$work/probe32.exe" "$work/program.exe" 2>&1) || status=$?
[ "$status" = 77 ] || fail "the 32-bit build gave status $status, not 77"
[ "$output" = "SKIPPED: this machine cannot run 32-bit Windows programs under Wine (the probe said: /usr/bin/wine: 40: exec: /usr/lib/wine/wine: Exec format error )" ] ||
    fail "the 32-bit skip said: $output"
[ ! -e "$work/runs" ] || fail "a 32-bit program was started: $(runs)"

# A wine64 on the PATH (other packagings) is the one taken.
working "$work/debian/bin/wine64"
debian "$work/probe64.exe" "$work/program.exe" || fail "wine64 on the PATH did not run the build"
[ "$(runs)" = "wine64 $work/probe64.exe
wine64 $work/program.exe" ] || fail "runs with wine64 on the PATH were: $(runs)"

# This machine: the build's probe must run exactly when a loader for its bitness works.
if command -v wine >/dev/null; then
    source "$(dirname "$launcher")/wine_loader.sh"
    bits=$(peBits "$probe")
    loaders=(wine)
    [ "$bits" = 32 ] || loaders=(wine64 /usr/lib/wine/wine64 wine)
    runnable=
    for loader in "${loaders[@]}"; do
        if "$loader" --version >/dev/null 2>&1; then
            runnable=$loader
            break
        fi
    done
    status=0
    output=$(env -u TINTMILL_WINE bash "$launcher" "$probe" "$probe" 2>&1) || status=$?
    if [ -n "$runnable" ]; then
        [ "$status" = 0 ] || fail "$runnable runs here, yet the ${bits}-bit probe gave $status: $output"
        echo "this machine runs ${bits}-bit Windows programs ($runnable)"
    else
        [ "$status" = 77 ] || fail "no loader runs here, yet the ${bits}-bit probe gave $status: $output"
        echo "this machine cannot run ${bits}-bit Windows programs: $output"
    fi
fi
echo "PASS"
