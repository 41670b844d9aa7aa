#!/usr/bin/env bash
# The README's install commands, read top to bottom as a newcomer would, on a fresh copy of
# the sources (the files git tracks, as they are in the working tree): each command of "From
# source, on Linux" and "The Debian package", in a scratch home, so that ~/.local is
# scratch too. Starting the program is done under Xvfb: its first dialog must show, and
# Escape there ends it with status 0. apt install is not run (it would change this machine):
# the package it names must be there and be a Debian package. Then the installed programs
# must run: tintmill-convert's version, a conversion to exact bytes, its completion, and the
# desktop program's first dialog.
# Usage: readme_test.sh <source folder> <scratch folder> <version>
set -euo pipefail
source_dir=$(realpath "$1")
scratch=$2
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
    echo "SKIPPED: $source_dir is not a git working tree, so there is no fresh copy to make"
    exit 77
}

rm -rf "$scratch"
mkdir -p "$scratch/copy" "$scratch/home"
scratch=$(realpath "$scratch")
copy=$scratch/copy
(cd "$source_dir" && git ls-files -z | xargs -0 cp -P --parents -t "$copy")

# The ```sh blocks of one "### " section of the README, a command a line.
commands_of() {
    awk -v title="### $1" '
        $0 == title { on = 1; next }
        on && /^##/ { exit }
        on && /^```sh$/ { block = 1; next }
        on && /^```$/ { block = 0; next }
        on && block { print }
    ' "$copy/README.md"
}

# Where the build uses ccache, its cache stays the real home's, and the copy's folder is left
# out of its hashes: the copy's objects are those of the working tree's build, and the debug
# information of a copy that is thrown away may name the other folder.
if command -v ccache >/dev/null; then
    CCACHE_DIR=$(ccache -k cache_dir)
    export CCACHE_DIR CCACHE_NOHASHDIR=1
fi
export HOME=$scratch/home

# Runs a command line that starts the desktop program under Xvfb: its first dialog must
# show, and Escape must end it with status 0.
run_to_first_dialog() {
    COMMAND=$1 xvfb-run -a bash -c '
        set -euo pipefail
        bash -euo pipefail -c "$COMMAND" & pid=$!
        window=""
        while kill -0 "$pid" 2>/dev/null; do
            window=$(xdotool search --name "Choose source palette filename & type" | head -n 1) || true
            [ -z "$window" ] || break
            sleep 1
        done
        if [ -z "$window" ]; then
            wait "$pid" || true
            echo "FAIL: no dialog \"Choose source palette filename & type\" appeared" >&2
            exit 1
        fi
        xdotool windowfocus --sync "$window"
        xdotool key Escape
        wait "$pid"
    '
}

ran=0
run_section() {
    local line
    local -a lines
    mapfile -t lines < <(commands_of "$1")
    [ "${#lines[@]}" -gt 0 ] || fail "the README has no commands under \"### $1\""
    for line in "${lines[@]}"; do
        line=${line//<version>/$version}
        echo "\$ $line"
        case $line in
        *build/default/app/tintmill)
            (cd "$copy" && run_to_first_dialog "$line") ||
                fail "\"$line\" did not start the program, or it did not end with status 0"
            ;;
        "apt install ./"*)
            deb=$copy/${line#apt install ./}
            [ -f "$deb" ] || fail "no package $deb to install; made: $(ls "$copy/build/package")"
            dpkg-deb --field "$deb" Package Version
            echo "(not run: it would install the package on this machine)"
            ;;
        "apt remove "*)
            echo "(not run)"
            ;;
        *)
            (cd "$copy" && bash -euo pipefail -c "$line") || fail "\"$line\" failed"
            ;;
        esac
        ran=$((ran + 1))
    done
}
start=$SECONDS
run_section "From source, on Linux"
run_section "The Debian package"

prefix=$HOME/.local
[ -x "$prefix/bin/tintmill-convert" ] || fail "nothing was installed in $prefix/bin"
"$prefix/bin/tintmill-convert" --version | grep -qx "tintmill-convert $version" ||
    fail "the installed tintmill-convert does not say its version"
printf 'ff8000\n00ff80\n' >"$scratch/two.hex"
"$prefix/bin/tintmill-convert" --to jasc "$scratch/two.hex" "$scratch/two.pal"
[ "$(od -An -c "$scratch/two.pal" | tr -s ' \n' ' ')" = \
    "$(printf 'JASC-PAL\r\n0100\r\n2\r\n255 128 0\r\n0 255 128\r\n' | od -An -c | tr -s ' \n' ' ')" ] ||
    fail "the installed tintmill-convert wrote $(od -c "$scratch/two.pal")"
completion=$(PATH="$prefix/bin:$PATH" bash -c 'source "$1"; COMP_WORDS=(tintmill-convert --to r)
    COMP_CWORD=2; _tintmill_convert; echo "${COMPREPLY[*]}"' _ \
    "$prefix/share/bash-completion/completions/tintmill-convert")
[ "$completion" = "riff raw" ] || fail "the installed completion of --to r gave \"$completion\""
[ -s "$prefix/share/man/man1/tintmill-convert.1.gz" ] || fail "no installed manual page"
run_to_first_dialog "$prefix/bin/tintmill" ||
    fail "the installed program did not show its first dialog and end with status 0"

rm -rf "$scratch"
echo "PASS: $ran commands of the README, then the installed programs, in $((SECONDS - start)) s"
