#!/usr/bin/env bash
# A batch's outputs are synced many at once and only then put in place. Two cases:
#   few-open-files: with a low limit of open files the batch works in small chunks, and
#                   every output still ends right;
#   failing-disk:   a disk that fails to write data back mid-batch: the outputs of the sync
#                   that failed keep their old content or stay absent, each with its line,
#                   and those synced before are right. Needs root and a loop device.
#   vfork-as-fork:  under a tool that runs vfork as fork (valgrind), where a child's memory
#                   is its own, the batch still hears what became of each replaced output.
# Usage: batch_sync_test.sh few-open-files|failing-disk|vfork-as-fork <program>
set -euo pipefail
case_name=$1
program=$2
source "$(dirname "$(realpath "$0")")/scratch_folder.sh"
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# $1 palettes of 768 bytes as src/pNNNNN.pal: cut from a cycle of 257 bytes, so that
# neighbours differ.
make_sources() {
    local count=$1 i values=() escapes
    for ((i = 0; i < 257; i++)); do values+=($(((i * 7 + 3) % 256))); done
    printf -v escapes '\\%03o' "${values[@]}"
    printf "$escapes" >cycle
    for ((i = 0; i < 13; i++)); do
        cat cycle cycle >doubled
        mv doubled cycle
    done
    mkdir src
    head -c $((count * 768)) cycle | split -b 768 -d -a 5 --additional-suffix=.pal - src/p
}

# The outputs as a batch on a sound disk writes them, into ref/.
make_reference() {
    mkdir ref
    "$program" --from raw --to jasc --output-dir ref src/*.pal
}

# Every output in the folder $1 is the reference's, except those listed in the file $2,
# which hold "old" or are absent; nothing else is in the folder.
check_outputs() {
    local folder=$1 name content
    local -A failed=()
    local converted=()
    while read -r name; do failed[$name]=1; done <"$2"
    for name in $(ls src); do
        if [ -n "${failed[$name]:-}" ]; then
            content=
            [ ! -e "$folder/$name" ] || read -r content <"$folder/$name"
            [ ! -e "$folder/$name" ] || [ "$content" = old ] ||
                fail "$name failed, yet its destination changed"
        else
            converted+=("$name")
        fi
    done
    # One comparison of all the converted outputs; file by file only to say which differs.
    if ! cmp -s <(cd ref && cat "${converted[@]}") <(cd "$folder" && cat "${converted[@]}"); then
        for name in "${converted[@]}"; do
            cmp -s "ref/$name" "$folder/$name" || fail "$name is not the converted palette"
        done
    fi
    local others
    others=$(comm -23 <(ls -A "$folder") <(ls src))
    [ -z "$others" ] || fail "other files in $folder: $(head -3 <<<"$others")"
}

case $case_name in
few-open-files)
    make_sources 300
    make_reference
    mkdir out
    # Half the outputs exist already and are replaced.
    for ((i = 0; i < 300; i += 2)); do echo old >"$(printf 'out/p%05d.pal' "$i")"; done
    # Room for the program, its sources and a handful of outputs at a time.
    status=0
    prlimit --nofile=24:24 "$program" --from raw --to jasc --output-dir out src/*.pal \
        >stdout 2>stderr || status=$?
    [ "$status" = 0 ] || fail "exit status $status: $(head -3 stderr)"
    [ ! -s stderr ] || fail "it said: $(head -3 stderr)"
    : >none
    check_outputs out none
    ;;
failing-disk)
    if [ "$(id -u)" != 0 ]; then
        echo "skipped: needs root, to mount a file system on a loop device"
        exit 77
    fi
    command -v mkfs.ext4 >/dev/null || { echo "skipped: needs mkfs.ext4 (e2fsprogs)"; exit 77; }
    # An ext4 file system of 64 MiB whose disk is a file on a tmpfs of 6 MiB: once the
    # tmpfs is full, the data written back to the disk is lost with an I/O error, as on a
    # failing drive, while the file system still believes it has room.
    mkdir backing disk
    if ! mount -t tmpfs -o size=6m tintmill-test backing 2>reason; then
        echo "skipped: cannot mount here ($(cat reason))"
        exit 77
    fi
    mounted=(backing)
    truncate -s 64M backing/disk.img
    mkfs.ext4 -q -E lazy_itable_init=1,lazy_journal_init=1 backing/disk.img
    if ! mount -o loop backing/disk.img disk 2>reason; then
        echo "skipped: cannot mount a loop device here ($(cat reason))"
        exit 77
    fi
    mounted=(disk backing)
    make_sources 2500
    make_reference
    mkdir disk/out
    for ((i = 0; i < 2500; i += 10)); do echo old >"$(printf 'disk/out/p%05d.pal' "$i")"; done
    # Small chunks, so that some are synced before the disk fails.
    status=0
    prlimit --nofile=256:256 "$program" --from raw --to jasc --output-dir disk/out src/*.pal \
        >stdout 2>stderr || status=$?
    [ "$status" = 1 ] || fail "exit status $status, not 1"
    sed -n 's|^tintmill-convert: cannot write disk/out/\(p[0-9]*\.pal\): .*|\1|p' stderr >failed
    # A limit of 256 open files gives chunks of 64 outputs. The disk fails at a chunk's sync
    # (with EIO or ENOSPC, as the block layer reports the lost data), not at a write: the
    # first output that failed starts a chunk, and all of that chunk failed.
    first=$(sort failed | sed -n 1p | tr -dc 0-9)
    first=$((10#${first:-0}))
    [ $((first % 64)) = 0 ] || fail "the first failure, output $first, is not at a chunk's sync"
    last=$((first + 64 < 2500 ? first + 64 : 2500))
    for ((i = first; i < last; i++)); do
        grep -qxF "$(printf 'p%05d.pal' "$i")" failed || fail "output $i of a failed sync is in place"
    done
    # Each failure has its line; the folder's sync may add one of its own.
    [ "$(grep -cv '^tintmill-convert: cannot sync disk/out: ' stderr)" = "$(wc -l <failed)" ] ||
        fail "lines that name no output: $(grep -v 'cannot write disk/out/' stderr | head -3)"
    converted=$((2500 - $(wc -l <failed)))
    [ "$converted" -gt 0 ] || fail "nothing was converted before the disk failed"
    check_outputs disk/out failed
    echo "$converted converted before the disk failed; $(wc -l <failed) refused, each with its line"
    ;;
vfork-as-fork)
    command -v valgrind >/dev/null || { echo "skipped: needs valgrind"; exit 77; }
    if ldd "$program" 2>/dev/null | grep -q libasan; then
        echo "skipped: valgrind cannot run a program built with AddressSanitizer"
        exit 77
    fi
    make_sources 40
    make_reference
    mkdir out
    for ((i = 0; i < 40; i += 2)); do echo old >"$(printf 'out/p%05d.pal' "$i")"; done
    status=0
    valgrind --tool=none --quiet --error-exitcode=99 "$program" --from raw --to jasc \
        --output-dir out src/*.pal >stdout 2>stderr || status=$?
    [ "$status" = 0 ] || fail "exit status $status: $(head -3 stderr)"
    [ ! -s stderr ] || fail "it said: $(head -3 stderr)"
    : >none
    check_outputs out none
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "passed: $case_name"
