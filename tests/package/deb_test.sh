#!/usr/bin/env bash
# Builds the Debian package from a configured build tree, unpacks it into a scratch root,
# checks its control data and files, and starts the unpacked program under Xvfb: pressing
# Escape in its first dialog must end it with status 0.
# Usage: deb_test.sh <build dir> <version>
set -euo pipefail
build=$1
version=$2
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
grep -q "^Depends:.*libqt6widgets6" <<<"$control" || fail "computed dependencies"
[ "$(grep -c '^ ' <<<"$control")" -ge 1 ] || fail "long description"

dpkg -x "$deb" "$work/root"
files=$(cd "$work/root" && find . -type f | sort)
expected="./usr/bin/tintmill
./usr/share/applications/org.tintmill.Tintmill.desktop
./usr/share/icons/hicolor/16x16/apps/tintmill.png
./usr/share/icons/hicolor/32x32/apps/tintmill.png
./usr/share/metainfo/org.tintmill.Tintmill.metainfo.xml"
[ "$files" = "$expected" ] || fail "files in the package:
$files"

export TINTMILL_BIN="$work/root/usr/bin/tintmill"
xvfb-run -a bash -c '
    "$TINTMILL_BIN" & pid=$!
    window=$(timeout 30 xdotool search --sync --name "Choose source palette filename & type" | head -n 1)
    xdotool windowfocus --sync "$window"
    xdotool key Escape
    status=0
    wait "$pid" || status=$?
    echo "exit status $status"
    exit "$status"
' || fail "the installed program did not end with status 0"
echo "PASS"
