#!/usr/bin/env bash
# Installs a build tree into a scratch prefix, checks that exactly the expected files land
# there, and validates the desktop entry and the AppStream description.
# Usage: install_test.sh <build dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
files=$(cd "$prefix" && find . -type f | sort)
expected="./bin/tintmill
./bin/tintmill-convert
./share/applications/org.tintmill.Tintmill.desktop
./share/bash-completion/completions/tintmill-convert
./share/doc/tintmill/copyright
./share/icons/hicolor/16x16/apps/tintmill.png
./share/icons/hicolor/32x32/apps/tintmill.png
./share/man/man1/tintmill-convert.1.gz
./share/man/man1/tintmill.1.gz
./share/metainfo/org.tintmill.Tintmill.metainfo.xml"
if [ "$files" != "$expected" ]; then
    echo "FAIL: installed files:"
    echo "$files"
    exit 1
fi
for size in 16 32; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/tintmill.png" |
        grep -q "PNG image data, $size x $size" || { echo "FAIL: ${size}px icon"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/org.tintmill.Tintmill.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tintmill.Tintmill.metainfo.xml"
echo "PASS"
