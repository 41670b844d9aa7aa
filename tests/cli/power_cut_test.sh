#!/usr/bin/env bash
# Whenever the power fails, every output of tintmill-convert is whole: its old content or
# its new, or absent where there was none, with its owner and mode, and no temporary file
# beside it; once the program has exited 0, the new. On a small ext4 file system on a loop
# device, the power is cut (power_cut.h): right after each call of the program that writes,
# syncs, names or removes a file, in turn (counted by power_cut_preload.cpp); at random
# moments; and right after it has exited. Then the file system is mounted again, which
# replays its journal, and checked.
# Cases: a batch of new and replaced outputs in two chunks, and single conversions of a file
# and of standard input, each to a new and to an existing output. The desktop program's
# conversion (runPass) puts its file in place with the same library code as a single
# conversion (ReplacementFile: write, sync the file, name it or rename it over the old one,
# sync the folder, all in that order), so the single conversions cover it.
# Needs root and loop devices; skipped elsewhere.
# Usage: power_cut_test.sh <tintmill-convert> <power_cut> <power_cut_preload library>
# TINTMILL_POWER_CUT_WITHOUT_SYNCS=1 runs the program with fsync, fdatasync and syncfs made
# to do nothing: the test must then fail, which shows that it can. TINTMILL_POWER_CUT_SEED
# repeats the random delays of an earlier run.
set -euo pipefail
shopt -s nullglob dotglob
program=$1
power_cut=$2
preload=$3

if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root, to mount a file system on a loop device"
    exit 77
fi
command -v mkfs.ext4 >/dev/null || { echo "skipped: needs mkfs.ext4 (e2fsprogs)"; exit 77; }
# A sanitized program wants its run-time loaded first, and the counting library comes first.
if ldd "$program" 2>/dev/null | grep -q libasan; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
fi

umask 022
source "$(dirname "$(realpath "$0")")/scratch_folder.sh"
ram=$work/ram
mnt=$work/mnt
mkdir "$ram" "$mnt"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The disk images, the reference outputs and the program's messages live in memory.
if ! mount -t tmpfs -o size=64m tintmill-test "$ram" 2>"$work/reason"; then
    echo "skipped: cannot mount a tmpfs here ($(cat "$work/reason"))"
    exit 77
fi
mounted=("$ram")

mount_disk() {
    mount -o loop "$ram/disk.img" "$mnt"
    mounted=("$mnt" "$ram")
}
unmount_disk() {
    umount "$mnt"
    mounted=("$ram")
}

# The folders as the program finds them, in $ram/seed: sources (raw palettes) in src/, and
# in out/<case>/ the outputs that exist already, each with its own owner and mode.
cases=(batch single-new single-old stdin-new stdin-old)
make_seed() {
    local i values=() escapes name modes=(600 640 660 604 664 644)
    for ((i = 0; i < 257; i++)); do values+=($(((i * 7 + 3) % 256))); done
    printf -v escapes '\\%03o' "${values[@]}"
    mkdir -p "$ram/seed/src"
    cd "$ram/seed"
    printf "$escapes$escapes$escapes$escapes" >cycle
    for ((i = 0; i < 14; i++)); do
        tail -c +$((i * 3 + 1)) cycle | head -c 768 >"$(printf 'src/b%02d.pal' "$i")"
    done
    mv src/b12.pal src/single.pal
    mv src/b13.pal src/stdin.pal
    rm cycle
    for name in "${cases[@]}"; do mkdir -p "out/$name"; done
    # Every other output of the batch exists already.
    for ((i = 0; i < 12; i += 2)); do
        name=$(printf 'out/batch/b%02d.pal' "$i")
        echo "old palette $i" >"$name"
        chown $((1000 + i)):$((2000 + i)) "$name"
        chmod "${modes[i / 2]}" "$name"
    done
    echo "old palette" >out/single-old/palette.gpl
    chown 1100:2100 out/single-old/palette.gpl
    chmod 640 out/single-old/palette.gpl
    echo "old palette" >out/stdin-old/palette.hex
    chown 1200:2200 out/stdin-old/palette.hex
    chmod 604 out/stdin-old/palette.hex
    cd "$work"
}

batch_sources=()
for ((i = 0; i < 12; i++)); do batch_sources+=("$(printf 'src/b%02d.pal' "$i")"); done

# Runs case $1 in the folder $2 with the environment $3... (VAR=value) added.
run_case() {
    local name=$1 folder=$2
    shift 2
    local launch=(timeout 20 env -C "$folder" "$@" "$program")
    case $name in
    batch)
        # Room for six outputs at a time: two chunks, the second converted while the first
        # is synced and put in place.
        prlimit --nofile=24:24 "${launch[@]}" --from raw --to jasc --output-dir out/batch \
            "${batch_sources[@]}"
        ;;
    single-*) "${launch[@]}" --to gpl src/single.pal "out/$name/palette.gpl" ;;
    stdin-*)
        "${launch[@]}" --from raw --to hex - "out/$name/palette.hex" <"$folder/src/stdin.pal"
        ;;
    esac
}

make_seed
# What each case writes on a sound disk.
cp -a "$ram/seed" "$ram/ref"
for name in "${cases[@]}"; do
    status=0
    run_case "$name" "$ram/ref" >"$ram/stdout" 2>"$ram/stderr" || status=$?
    [ "$status" = 0 ] || fail "$name: exit status $status on a sound disk: $(head -3 "$ram/stderr")"
    [ ! -s "$ram/stderr" ] || fail "$name: it said: $(head -3 "$ram/stderr")"
done

# The disk as each trial starts: the seed, written and synced (unmounting syncs).
truncate -s 8M "$ram/pristine.img"
mkfs.ext4 -q "$ram/pristine.img"
cp "$ram/pristine.img" "$ram/disk.img"
if ! mount -o loop "$ram/disk.img" "$mnt" 2>"$work/reason"; then
    echo "skipped: cannot mount a loop device here ($(cat "$work/reason"))"
    exit 77
fi
mounted=("$mnt" "$ram")
cp -a "$ram/seed/." "$mnt"
if ! "$power_cut" "$mnt" 2>"$work/reason"; then
    echo "skipped: this kernel cannot cut the power of an ext4 file system ($(cat "$work/reason"))"
    exit 77
fi
unmount_disk
# Cut before anything was synced, the copy is lost, as after a real power cut.
mount_disk
kept=("$mnt"/*)
[ "${kept[*]}" = "$mnt/lost+found" ] || fail "a power cut kept what was never synced"
cp -a "$ram/seed/." "$mnt"
unmount_disk
mv "$ram/disk.img" "$ram/pristine.img"

fresh_disk() {
    cp --sparse=always "$ram/pristine.img" "$ram/disk.img"
    mount_disk
}

# The checksum and "owner:group mode" of each file in the folder $1, into the arrays named
# $2 and $3, by file name; hidden files included.
read_folder() {
    local -n sums_into=$2 attributes_into=$3
    local files=("$1"/*) listing path sum owner mode
    ((${#files[@]})) || return 0
    listing=$(md5sum "${files[@]}")
    while read -r sum path; do sums_into[${path##*/}]=$sum; done <<<"$listing"
    listing=$(stat -c '%n %u:%g %a' "${files[@]}")
    while read -r path owner mode; do
        attributes_into[${path##*/}]="$owner $mode"
    done <<<"$listing"
}

# The outputs of case $1.
outputs_of() {
    case $1 in
    batch) printf '%s\n' "${batch_sources[@]##*/}" ;;
    single-*) echo palette.gpl ;;
    stdin-*) echo palette.hex ;;
    esac
}

# What each output of each case must be, by "case/name": its checksum on a sound disk, and
# before (where it existed); the owner and mode it keeps, or a new file's.
declare -A new_sum old_sum expected
for name in "${cases[@]}"; do
    declare -A ref_sums=() ref_attributes=() seed_sums=() seed_attributes=()
    read_folder "$ram/ref/out/$name" ref_sums ref_attributes
    read_folder "$ram/seed/out/$name" seed_sums seed_attributes
    [ "$(printf '%s\n' "${!ref_sums[@]}" | sort)" = "$(outputs_of "$name" | sort)" ] ||
        fail "$name: on a sound disk it left" "$(printf '%s\n' "${!ref_sums[@]}" | sort)"
    for output in $(outputs_of "$name"); do
        new_sum[$name/$output]=${ref_sums[$output]}
        old_sum[$name/$output]=${seed_sums[$output]:-}
        expected[$name/$output]=${seed_attributes[$output]:-0:0 644}
        [ "${ref_attributes[$output]}" = "${expected[$name/$output]}" ] ||
            fail "$name: on a sound disk $output became ${ref_attributes[$output]}," \
                "not ${expected[$name/$output]}"
    done
done

# After the power cut $2 in case $1, the disk mounted again: every output whole, and all
# of them new if the program exited 0 ($3: its exit status).
check_case() {
    local name=$1 moment="$1, $2" status=$3 key output sum
    unmount_disk
    mount_disk
    local -A sums=() attributes=()
    read_folder "$mnt/out/$name" sums attributes
    for output in "${!sums[@]}"; do
        [ -n "${new_sum[$name/$output]:-}" ] || fail "$moment: left beside the outputs: $output"
    done
    for key in "${!new_sum[@]}"; do
        [[ $key == "$name/"* ]] || continue
        output=${key#*/}
        sum=${sums[$output]:-}
        if [ -z "$sum" ]; then
            [ -z "${old_sum[$key]}" ] || fail "$moment: $output existed and is gone"
            [ "$status" != 0 ] || fail "$moment: exited 0, yet $output is absent"
            continue
        fi
        if [ "$sum" = "${old_sum[$key]}" ]; then
            [ "$status" != 0 ] || fail "$moment: exited 0, yet $output holds its old content"
        elif [ "$sum" != "${new_sum[$key]}" ]; then
            fail "$moment: $output holds neither its old content nor its new" \
                "($(stat -c %s "$mnt/out/$name/$output") bytes)"
        fi
        [ "${attributes[$output]}" = "${expected[$key]}" ] ||
            fail "$moment: $output is ${attributes[$output]}, not ${expected[$key]}"
    done
    unmount_disk
}

cut_env=(LD_PRELOAD="$preload" TINTMILL_CUT_MOUNT="$mnt")
if [ "${TINTMILL_POWER_CUT_WITHOUT_SYNCS:-}" = 1 ]; then
    echo "The program's fsync, fdatasync and syncfs do nothing: this test must fail."
    cut_env+=(TINTMILL_SKIP_SYNCS=1)
fi

# Microseconds since the epoch.
now() {
    local time=$EPOCHREALTIME
    echo "${time/[.,]/}"
}

declare -A runtime
trials=0
start=$(now)
for name in "${cases[@]}"; do
    # The power cut after the program's first call, its second, and so on; the first trial
    # in which it makes no such call any more ran to its end, and the power is cut after.
    seen=" "
    for ((k = 1; ; k++)); do
        fresh_disk
        status=0
        began=$(now)
        run_case "$name" "$mnt" "${cut_env[@]}" TINTMILL_CUT_AFTER=$k \
            >"$ram/stdout" 2>"$ram/stderr" || status=$?
        [ "$status" != 124 ] || fail "$name, cut after call $k: still running after 20 seconds"
        trials=$((trials + 1))
        if moment=$(grep -m1 '^power cut' "$ram/stderr"); then
            [[ $moment == "power cut after call "* ]] || fail "$name: $moment"
            seen+="${moment##*, } "
            check_case "$name" "$moment" "$status"
            continue
        fi
        runtime[$name]=$(($(now) - began))
        [ "$status" = 0 ] || fail "$name: exit status $status: $(head -3 "$ram/stderr")"
        [ ! -s "$ram/stderr" ] || fail "$name: it said: $(head -3 "$ram/stderr")"
        "$power_cut" "$mnt"
        check_case "$name" "power cut after exit 0" 0
        break
    done
    # The cuts came while outputs were written, synced, named and renamed over old ones.
    needed=(write fsync linkat)
    [[ $name == *-new ]] || needed+=(renameat)
    [ "$name" != batch ] || needed+=(syncfs)
    for call in "${needed[@]}"; do
        [[ $seen == *" $call "* ]] ||
            fail "$name: no power cut after a call of $call (cut after:$seen)"
    done
    echo "$name: the power cut after each of its $((k - 1)) calls, and after exit 0"
done

# Random moments, between the program's start and a little after its end.
seed=${TINTMILL_POWER_CUT_SEED:-$((($$ * 7919 + $(now)) % 32768))}
RANDOM=$seed
echo "random moments from TINTMILL_POWER_CUT_SEED=$seed"
random_env=()
[ "${TINTMILL_POWER_CUT_WITHOUT_SYNCS:-}" != 1 ] || random_env=("${cut_env[@]}")
for name in "${cases[@]}"; do
    for ((trial = 0; trial < 4; trial++)); do
        delay=$((RANDOM * (runtime[$name] * 3 / 2) / 32768))
        fresh_disk
        run_case "$name" "$mnt" "${random_env[@]}" >"$ram/stdout" 2>"$ram/stderr" &
        sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
        "$power_cut" "$mnt"
        status=0
        wait $! || status=$?
        trials=$((trials + 1))
        check_case "$name" "power cut ${delay} microseconds after the start" "$status"
    done
done
echo "passed: $trials power cuts in $((($(now) - start) / 1000)) ms"
