#!/usr/bin/env bash
# Installs a build tree into a scratch prefix, checks that exactly the expected files land
# there, and validates the desktop entry and the AppStream description.
# Usage: install_test.sh <build dir> <list of installed files>
set -euo pipefail
build=$1
installed=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
files=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if [ "$files" != "$(sort "$installed")" ]; then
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
