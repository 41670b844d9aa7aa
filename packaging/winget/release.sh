#!/usr/bin/env bash
# Fills in the winget manifests for a release, from the 64-bit setup program that is
# published: the version and release date of the project (CMakeLists.txt), the address the
# setup is published at, and its SHA-256. The manifests are then ready for winget-pkgs
# (manifests/t/Tintmill/Tintmill/<version>/).
# Usage: release.sh <tintmill-<version>-win64-setup.exe> <https://.../tintmill-<version>-win64-setup.exe> [manifest folder]
# The manifest folder is this script's own by default.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
setup=$1
url=$2
manifests=${3:-$here}
fail() { echo "release.sh: $*" >&2; exit 1; }

project=$here/../../CMakeLists.txt
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9][0-9.]*\)$/\1/p' "$project")
date=$(sed -n 's/^set(TINTMILL_RELEASE_DATE "\([0-9-]*\)")$/\1/p' "$project")
[ -n "$version" ] || fail "no VERSION in the project() of $project"
[ -n "$date" ] || fail "no TINTMILL_RELEASE_DATE in $project"

name=tintmill-$version-win64-setup.exe
[ "$(basename "$setup")" = "$name" ] || fail "$setup is not $name, the setup of version $version"
[ -f "$setup" ] || fail "no file $setup"
# A 64-bit Windows program has the magic number 0x20b in its PE optional header.
header=$(od -An -tu4 -j60 -N4 "$setup" | tr -d ' ')
[ "$(od -An -tx2 -j$((header + 24)) -N2 "$setup" | tr -d ' ')" = 020b ] ||
    fail "$setup is not a 64-bit Windows program"
# Only the characters a plain address needs, none that sed would read in a replacement.
[[ $url =~ ^https://[A-Za-z0-9._~/:%+-]+/$name$ ]] ||
    fail "$url is not an https address of $name"
sha256=$(sha256sum "$setup" | cut -d ' ' -f 1 | tr a-f A-F)

# file, the start of the line, the line: each must be there once, as the manifests have it.
edits=(
    "Tintmill.Tintmill.yaml|PackageVersion: |PackageVersion: $version"
    "Tintmill.Tintmill.locale.en-US.yaml|PackageVersion: |PackageVersion: $version"
    "Tintmill.Tintmill.installer.yaml|PackageVersion: |PackageVersion: $version"
    "Tintmill.Tintmill.installer.yaml|ReleaseDate: |ReleaseDate: $date"
    "Tintmill.Tintmill.installer.yaml|    InstallerUrl: |    InstallerUrl: $url"
    "Tintmill.Tintmill.installer.yaml|    InstallerSha256: |    InstallerSha256: $sha256"
)
for edit in "${edits[@]}"; do
    IFS='|' read -r file start line <<<"$edit"
    [ "$(grep -c "^$start" "$manifests/$file")" = 1 ] ||
        fail "$manifests/$file has no single line \"$start...\""
done
for edit in "${edits[@]}"; do
    IFS='|' read -r file start line <<<"$edit"
    sed -i "s|^$start.*|$line|" "$manifests/$file"
done
echo "winget manifests in $manifests: version $version, released $date, $name $sha256"
