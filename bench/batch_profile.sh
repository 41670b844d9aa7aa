#!/usr/bin/env bash
# What one tintmill-convert batch asks of the system: the system calls per file (strace -f -c
# over a batch of new outputs and one of replaced outputs), and for a batch of many small
# palettes the peak memory (the kernel's count for the ended process, as GNU time reads it
# with wait4) and the most files open at once.
#
# Usage: bench/batch_profile.sh PROGRAM [FOLDER]
#   PROGRAM  tintmill-convert, e.g. build/default/cli/tintmill-convert
#   FOLDER   where the scratch folder goes (default /var/tmp); not tmpfs, where a sync costs
#            nothing and the counts of a real disk's run would not show
# Environment: PROFILE_N (1000) palettes for strace; PROFILE_BIG_N (100000) for memory and
# open files; PROFILE_FROM (raw), PROFILE_TO (jasc) the direction.
#
# A benchmark, not a test: CI does not run it, so its tools (strace, GNU time) are not
# installed by .ci/install-deps; it says which one is missing.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 PROGRAM [FOLDER]" >&2
    exit 2
fi
program=$(realpath "$1")
base=${2:-/var/tmp}
n=${PROFILE_N:-1000}
big=${PROFILE_BIG_N:-100000}
from=${PROFILE_FROM:-raw}
to=${PROFILE_TO:-jasc}
for tool in strace /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: needs $tool (apt-get install ${tool##*/})" >&2
        exit 1
    fi
done
if [ "$(stat -f -c %T "$base")" = tmpfs ]; then
    echo "$0: $base is tmpfs, where a sync costs nothing; give a folder on a disk" >&2
    exit 1
fi
work=$(mktemp -d "$base/tintmill-profile-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "program: $program"
echo "folder: $work ($(findmnt -n -o FSTYPE,SOURCE -T "$work"))"
echo "direction: $from -> $to"

# So that 100,000 names fit on one command line: arguments may take a quarter of the stack
# limit that the program starts with.
if [ "$(ulimit -s)" != unlimited ] && [ "$(ulimit -s)" -lt 262144 ]; then
    ulimit -s 262144
fi

# sources COUNT: a folder of COUNT palettes of format $from, each different, made by the
# program from raw palettes cut out of random bytes.
sources() {
    local count=$1 folder=$work/src-$1
    mkdir -p "$folder/raw"
    head -c $((count * 768)) /dev/urandom |
        split -b 768 -a 6 -d --additional-suffix=.raw - "$folder/raw/p"
    if [ "$from" != raw ]; then
        mkdir "$folder/$from"
        (cd "$folder/raw" && "$program" --from raw --to "$from" -o "../$from" -- *)
    fi
    echo "$folder/$from"
}

# run_in FOLDER OUT [WRAPPER...]: the batch of FOLDER's palettes into OUT, started in FOLDER
# so that each name on the command line is short.
run_in() {
    local folder=$1 out=$2
    shift 2
    (cd "$folder" && "$@" "$program" --from "$from" --to "$to" -o "$out" -- *)
}

# syscalls_per_file LABEL FOLDER OUT: strace's counts over the batch, divided by its size.
syscalls_per_file() {
    local label=$1 folder=$2 out=$3
    sync
    run_in "$folder" "$out" strace -f -c -o "$work/strace.txt"
    echo
    echo "system calls per file, $label outputs (N = $n; strace -f -c, vfork children included):"
    awk -v n="$n" '
        $1 ~ /^[0-9.]+$/ && $NF != "total" {
            errors = (NF == 6) ? $5 : 0
            printf "%10.2f %8.2f  %s\n", $4 / n, errors / n, $NF
            total += $4
        }
        END { printf "%10.2f           all calls\n", total / n > "/dev/stderr" }
    ' "$work/strace.txt" 2>"$work/total.txt" | sort -rn | head -n 20 |
        sed '1i\ calls/file errors/file  call'
    cat "$work/total.txt"
}

small=$(sources "$n")
mkdir "$work/out"
syscalls_per_file new "$small" "$work/out"
syscalls_per_file replaced "$small" "$work/out"

# Peak memory of the same program on a small and a large batch: it must not grow with N.
# peak_rss FOLDER OUT: the maximum resident set in KiB, from wait4's count.
peak_rss() {
    run_in "$1" "$2" /usr/bin/time -f %M -o "$work/rss.txt"
    cat "$work/rss.txt"
}

echo
echo "making $big palettes"
large=$(sources "$big")
rm -rf "$work/out"
mkdir "$work/out"
rss_small=$(peak_rss "$small" "$work/out")
rm -rf "$work/out"
mkdir "$work/out"

# The large batch, its open files counted from /proc every few milliseconds while it runs.
# Sampling can miss a peak shorter than its interval; the run under a low limit below
# cannot: it fails if the program ever needs more files open than the limit allows.
sync
started=$(date +%s)
run_in "$large" "$work/out" /usr/bin/time -f %M -o "$work/rss.txt" &
runner=$!

# the_program PID: the process under PID that runs $program, if it has started.
the_program() {
    local p
    for p in $(pgrep -P "$1" || true); do
        if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$program" ]; then
            echo "$p"
            return
        fi
        the_program "$p"
    done
}

pid=""
most=0
samples=0
shopt -s nullglob
while kill -0 "$runner" 2>/dev/null; do
    if [ -z "$pid" ]; then
        pid=$(the_program "$runner")
        continue
    fi
    fds=(/proc/"$pid"/fd/*)
    if ((${#fds[@]} > most)); then most=${#fds[@]}; fi
    samples=$((samples + 1))
    sleep 0.002
done
wait "$runner"
shopt -u nullglob
seconds=$(($(date +%s) - started))
written=$(find "$work/out" -type f | wc -l)
[ "$written" = "$big" ] || {
    echo "$0: the large batch wrote $written outputs, not $big" >&2
    exit 1
}
echo
echo "peak RSS: $rss_small KiB for N = $n, $(cat "$work/rss.txt") KiB for N = $big"
echo "most files open at once, N = $big: $most (of $samples samples over $seconds s;" \
    "standard streams included)"

# The hard check: the same batch, new outputs again, allowed only 64 open files.
rm -rf "$work/out"
mkdir "$work/out"
status=0
(ulimit -n 64 && run_in "$large" "$work/out") >"$work/limited.txt" 2>&1 || status=$?
written=$(find "$work/out" -type f | wc -l)
if [ "$status" = 0 ] && [ "$written" = "$big" ]; then
    echo "with at most 64 open files (ulimit -n 64): exit status 0, all $big outputs written"
else
    echo "with at most 64 open files (ulimit -n 64): exit status $status, $written of $big" \
        "outputs written; it said: $(head -c 300 "$work/limited.txt")"
    exit 1
fi
