#!/usr/bin/env bash
# The designers' palettes Debian ships (LibreOffice's colour tables in libreoffice-common,
# Scribus's colour sets and its SwatchBooker book in scribus-data), taken from Debian's
# archive: each converts into every format written and read that holds its size, and back,
# with the same colours, and with the names wherever that format keeps them.
# Usage: debian_palettes_test.sh <cache folder> <list_formats> <tintmill-convert>
set -euo pipefail
cache=$1
list_formats=$2
program=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }

# The packages are unpacked, not installed: only their palettes are wanted, not their
# dependencies.
if [ ! -d "$cache/root" ]; then
    command -v apt-get >/dev/null || skip "no apt-get here to fetch Debian's palettes"
    rm -rf "$cache/debs"
    mkdir -p "$cache/debs"
    (cd "$cache/debs" && apt-get download -qq scribus-data libreoffice-common) >/dev/null 2>&1 ||
        skip "Debian's scribus-data and libreoffice-common cannot be fetched here"
    for deb in "$cache"/debs/*.deb; do
        dpkg-deb -x "$deb" "$cache/unpacking"
    done
    mv "$cache/unpacking" "$cache/root"
    rm -rf "$cache/debs"
fi

mapfile -t sources < <(find "$cache/root/usr/lib/libreoffice/share/palette" -name '*.soc'
                       find "$cache/root/usr/share/scribus/swatches" -name '*.xml' -o -name '*.sbz')
((${#sources[@]} >= 40)) || fail "only ${#sources[@]} palettes in Debian's packages"

# The formats written and read, to read back what is written (not the sheets only written).
mapfile -t written < <("$list_formats" --keeps | awk '$6 == "both" { print $1 }')
declare -A keepsNames
while read -r name names _; do
    keepsNames[$name]=$names
done < <("$list_formats" --keeps)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A GIMP palette's colours ("R G B") and, with `names`, their names, one a line.
colours() { sed -n '/^#$/,$p' "$1" | tail -n +2 | cut -f1 | head -n "$2"; }
names() { sed -n '/^#$/,$p' "$1" | tail -n +2 | cut -f2- | head -n "$2"; }

conversions=0
for source in "${sources[@]}"; do
    "$program" --to gpl "$source" "$work/reference.gpl" 2>"$work/err" ||
        fail "$(basename "$source") is not read: $(cat "$work/err")"
    count=$(($(colours "$work/reference.gpl" 1000000 | wc -l)))
    ((count > 0)) || fail "$(basename "$source") reads as no colours"
    for format in "${written[@]}"; do
        # 6-bit VGA keeps fewer bits of each channel than the sources have.
        [ "$format" != vga ] || continue
        if ! "$program" --to "$format" "$source" "$work/out" 2>"$work/err"; then
            grep -q "holds $count colours, more than" "$work/err" ||
                fail "$(basename "$source") into $format: $(cat "$work/err")"
            continue
        fi
        "$program" --from "$format" --to gpl "$work/out" "$work/back.gpl" 2>"$work/err" ||
            fail "$(basename "$source") through $format is not read back: $(cat "$work/err")"
        [ "$(colours "$work/back.gpl" "$count")" = "$(colours "$work/reference.gpl" "$count")" ] ||
            fail "$(basename "$source") through $format: other colours"
        if [ "${keepsNames[$format]}" = yes ]; then
            [ "$(names "$work/back.gpl" "$count")" = "$(names "$work/reference.gpl" "$count")" ] ||
                fail "$(basename "$source") through $format: other names"
        fi
        conversions=$((conversions + 1))
    done
done
echo "PASS: ${#sources[@]} palettes of Debian's, $conversions conversions and back"
