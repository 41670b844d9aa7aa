#!/usr/bin/env bash
# Time from starting the program to its first dialog on the screen, for two builds side by
# side (runs alternate, so that both see the same machine), as the median of each.
# Run on an X server, for example:
#   xvfb-run -a -s "-screen 0 1280x800x24" bash bench/launch_bench.sh <before> <after> [runs]
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
runs=${3:-20}
title='^Choose source palette filename & type$'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Milliseconds until the first dialog of `program` is mapped.
launch() {
    local program=$1 start end pid
    start=$(date +%s%N)
    "$program" >/dev/null 2>"$work/stderr.txt" &
    pid=$!
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "$program ended before its first dialog:" >&2
            cat "$work/stderr.txt" >&2
            exit 1
        fi
        sleep 0.005
    done
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

launch "$before" >/dev/null # warm the caches for both
launch "$after" >/dev/null
for ((i = 0; i < runs; ++i)); do
    launch "$before" >>before.txt
    launch "$after" >>after.txt
done
b=$(median <before.txt)
a=$(median <after.txt)
echo "first dialog after launch, median of $runs: before ${b} ms, after ${a} ms" \
    "($(awk -v a="$a" -v b="$b" 'BEGIN { printf "%+.1f", (a - b) * 100 / b }') %)"
