#!/usr/bin/env bash
# Builds the Windows zip from a configured build tree and checks that it holds exactly the
# two programs and the licence, at its top. Usage: zip_test.sh <build dir> <version> <win32|win64>
set -euo pipefail
build=$1
version=$2
arch=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
zip="$work/tintmill-$version-$arch.zip"
[ -f "$zip" ] || fail "no $(basename "$zip"); made: $(ls "$work")"
files=$(unzip -Z1 "$zip" | sort)
[ "$files" = "LICENSE
tintmill-convert.exe
tintmill.exe" ] || fail "files in the zip:
$files"
unzip -p "$zip" LICENSE | grep -q "^MIT License" || fail "LICENSE is not the licence"
echo "PASS: $(basename "$zip"), $(stat -c %s "$zip") bytes"
