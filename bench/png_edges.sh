#!/usr/bin/env bash
# Processor time and peak memory of tintmill-convert on the PNG files at the edges of what is
# read (the largest images and strips, many or huge ancillary chunks, a sparse file of 1 TiB),
# on Linux and, where a Windows build and Wine are at hand, under wine64: the two must agree
# in outcome, and each stay under 5 s and 200 MB. For example:
#   bash bench/png_edges.sh build/default/cli/tintmill-convert \
#       build/windows64/cli/tintmill-convert.exe [folder]
set -euo pipefail
source "$(dirname "$0")/../tests/windows/wine_loader.sh"
linux=$(realpath "$1")
windows=${2:+$(realpath "$2")}
# A third argument keeps the files in that folder, to be used again (they take a minute).
if [ -n "${3:-}" ]; then
    mkdir -p "$3"
    work=$(realpath "$3")
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# The files, made here: deflated a row at a time, or with holes for their bulk.
[ -e sparse-1TiB.png ] || python3 - <<'PY'
import struct, zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def image(name, width, height, depth, colour, pixel, extra=b"", before_idat=b""):
    z = zlib.compressobj(9)
    row = b"\0" + pixel * width if depth >= 8 else b"\0" + b"\xff" * ((width * depth + 7) // 8)
    data = b"".join(z.compress(row) for _ in range(height)) + z.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + before_idat + extra)
        f.write(chunk(b"IDAT", data) + chunk(b"IEND", b""))

def sparse(name, size):
    # A strip of one cell, with one ancillary chunk of zeros (a hole) making up `size`.
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
    tail = chunk(b"IDAT", zlib.compress(b"\0\1\2\3")) + chunk(b"IEND", b"")
    length = size - len(head) - len(tail) - 12
    with open(name, "wb") as f:
        f.write(head + struct.pack(">I", length) + b"faTs")
        f.seek(length, 1)
        f.write(b"\0\0\0\0" + tail)

rgb, rgba16 = b"\xff\x80\x00", b"\xff\xff\x80\x80\0\0\xff\xff"
image("rgb-16384.png", 16384, 16384, 8, 2, rgb)
image("grey1-16384.png", 16384, 16384, 1, 0, None)
image("rgb-4096.png", 4096, 4096, 8, 2, rgb)
image("grey1-4096.png", 4096, 4096, 1, 0, None)
image("rgba16-4096.png", 4096, 4096, 16, 6, rgba16)
image("strip-rgb.png", 983025, 15, 8, 2, rgb)
image("strip-rgba16.png", 983025, 15, 16, 6, rgba16)
text = chunk(b"tEXt", b"Comment\0x")
image("text-200000.png", 64, 1, 8, 2, rgb, text * 200000)
image("text-1001.png", 64, 1, 8, 2, rgb, text * 1001)
image("text-6x3MiB.png", 64, 1, 8, 2, rgb, chunk(b"tEXt", b"Comment\0" + b"x" * (3 << 20)) * 6)
bomb = zlib.compressobj(9)
bombed = b"".join(bomb.compress(bytes(1 << 20)) for _ in range(1024)) + bomb.flush()
image("ztxt-bomb.png", 64, 1, 8, 2, rgb, chunk(b"zTXt", b"Comment\0\0" + bombed))
sparse("ancillary-250MiB.png", 250 << 20)
sparse("ancillary-300MiB.png", 300 << 20)
with open("sparse-1TiB.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)))
    f.truncate(1 << 40)
PY

export WINEPREFIX=${WINEPREFIX:-$work/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
printf '%-22s %-8s %8s %8s  %s\n' file system "cpu s" "peak MB" outcome
for file in *.png; do
    for system in linux windows; do
        if [ "$system" = linux ]; then
            run=("$linux")
        elif [ -n "$windows" ]; then
            run=("$(wineLoader "$windows")" "$windows")
        else
            continue
        fi
        rm -f out.hex
        /usr/bin/time -f '%U %S %M' -o time.txt "${run[@]}" --to hex "$file" out.hex \
            >/dev/null 2>err.txt || true
        # The last line: a failed run's starts with its exit status.
        read -r user sys peak < <(tail -n 1 time.txt)
        outcome=$(tr -d '\r' <err.txt | grep -v '^$' | tail -n 1 | cut -c1-90 || true)
        printf '%-22s %-8s %8s %8d  %s\n' "$file" "$system" \
            "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')" \
            $((peak / 1000)) "${outcome:-read}"
    done
done
