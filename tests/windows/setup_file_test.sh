#!/usr/bin/env bash
# Packs the Windows setup program from a configured build tree into <output dir>, where the
# test under Wine takes it, and checks the file itself: its name, a setup of the build's
# bitness, the program's icon and the programs' version resource, and the files it
# installs: the two programs, the licence and the read-me, nothing of the Development
# component.
# Usage: setup_file_test.sh <build dir> <version> <win32|win64> <icon.ico> <output dir>
set -euo pipefail
build=$1
version=$2
arch=$3
icon=$4
out=$5
source "$(dirname "$0")/wine_loader.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$out" >/dev/null
setup="$out/tintmill-$version-$arch-setup.exe"
[ -f "$setup" ] || fail "no $(basename "$setup"); made: $(ls "$out")"

bits=$(peBits "$setup") || fail "$(basename "$setup") is not a Windows program"
[ "$arch" = "win$bits" ] || fail "the $arch setup is a $bits-bit program"

# The version resource's texts are UTF-16: each name followed by its value.
texts=$(strings -el "$setup")
for field in "ProductName=Tintmill" "ProductVersion=$version" "FileVersion=$version" \
    "CompanyName=Tintmill" "OriginalFilename=$(basename "$setup")"; do
    grep -A1 -x "${field%%=*}" <<<"$texts" | grep -qxF "${field#*=}" ||
        fail "the setup's version resource lacks $field"
done

# Each picture of the program's icon, byte for byte among the setup's resources.
hexOf() { od -An -tx1 -v "$@" | tr -d '\n'; }
setupHex=$(hexOf "$setup")
count=$(od -An -tu2 -j4 -N2 "$icon" | tr -d ' ')
((count > 0)) || fail "$icon holds no picture"
for ((i = 0; i < count; ++i)); do
    read -r size offset <<<"$(od -An -tu4 -j$((6 + 16 * i + 8)) -N8 "$icon")"
    [[ $setupHex == *"$(hexOf -j"$offset" -N"$size" "$icon")"* ]] ||
        fail "picture $((i + 1)) of $count of the program's icon is not in the setup"
done

# What it installs: the folder CPack packed.
staged=("$out"/_CPack_Packages/*/NSIS/"$(basename "$setup" .exe)")
[ -d "${staged[0]}" ] || fail "no packed folder beside $(basename "$setup")"
files=$(cd "${staged[0]}" && find . -mindepth 1 -printf '%P\n' | sort)
[ "$files" = "LICENSE
README.txt
tintmill-convert.exe
tintmill.exe" ] || fail "the setup installs:
$files"
grep -q "^MIT License" "${staged[0]}/LICENSE" || fail "LICENSE is not the licence"
readme="${staged[0]}/README.txt"
[ "$(head -n 1 "$readme")" = $'Tintmill '"$version"$'\r' ] ||
    fail "the read-me does not begin with the name and version: $(head -n 1 "$readme")"
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] ||
    fail "the read-me's lines do not all end as Windows ends them (CR LF)"
echo "PASS: $(basename "$setup"), $(stat -c %s "$setup") bytes, $count icon pictures"
