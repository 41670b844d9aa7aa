#!/usr/bin/env bash
# Builds the Debian package from a configured build tree, unpacks it into a scratch root,
# checks its control data and files, and starts the unpacked program under Xvfb: pressing
# Escape in its first dialog must end it with status 0.
# Usage: deb_test.sh <build dir> <version> <list of installed files>
set -euo pipefail
build=$1
version=$2
installed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb="$work/out/tintmill_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/out")"

control=$(dpkg-deb -f "$deb")
echo "$control"
grep -q "^Package: tintmill$" <<<"$control" || fail "package name"
grep -q "^Version: $version$" <<<"$control" || fail "version"
grep -q "^Maintainer: ." <<<"$control" || fail "maintainer"
# dpkg-shlibdeps finds at least the C++ library every program of ours links.
grep -q "^Depends:.*libstdc++6" <<<"$control" || fail "computed dependencies"
grep -q "^Recommends: qt6-wayland$" <<<"$control" || fail "Qt's Wayland plugin is not recommended"
[ "$(grep -c '^ ' <<<"$control")" -ge 1 ] || fail "long description"

dpkg -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sed "s|^\./usr/||" | sort)
expected=$(sort "$installed")
[ "$files" = "$expected" ] || fail "files in the package:
$files"

for page in tintmill tintmill-convert; do
    gzip -t "$work/root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not compressed"
done
grep -q '^License: Expat' "$work/root/usr/share/doc/tintmill/copyright" || fail "copyright file"
# The completion loads and completes the format names, which it asks of the installed program.
completion=$(PATH="$work/root/usr/bin:$PATH" bash -c 'source "$1"; COMP_WORDS=(tintmill-convert --to r); COMP_CWORD=2
    _tintmill_convert; echo "${COMPREPLY[*]}"' _ \
    "$work/root/usr/share/bash-completion/completions/tintmill-convert")
[ "$completion" = "riff raw" ] || fail "completion of --to r gave \"$completion\""
"$work/root/usr/bin/tintmill-convert" --version | grep -qx "tintmill-convert $version" ||
    fail "the installed tintmill-convert does not run"

# The installed program must show its first dialog; Escape there ends it with status 0.
export TINTMILL_BIN="$work/root/usr/bin/tintmill"
xvfb-run -a bash -c '
    set -euo pipefail
    "$TINTMILL_BIN" & pid=$!
    window=$(timeout 30 xdotool search --sync --name "Choose source palette filename & type" |
        head -n 1) || true
    if [ -z "$window" ]; then
        echo "FAIL: no dialog \"Choose source palette filename & type\" appeared" >&2
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
    xdotool windowfocus --sync "$window"
    xdotool key Escape
    status=0
    wait "$pid" || status=$?
    echo "exit status $status"
    exit "$status"
' || fail "the installed program did not show its dialog and end with status 0"
echo "PASS"
