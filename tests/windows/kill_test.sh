#!/usr/bin/env bash
# tintmill-convert.exe killed under Wine in the middle of a batch: 600 small raw
# palettes converted with --output-dir into a folder where every other output exists
# already. Half the kills come the moment a temporary file appears, the rest at random
# moments. After each, no temporary file is left and every output is whole: the old file,
# the new one, or (where there was none) nothing.
# Only the process this test started is killed, by its id, in a Wine prefix of its own,
# so that tests running alongside are untouched.
# Skipped (77) where this machine cannot run the build's programs.
# Usage: kill_test.sh <probe.exe> <tintmill-convert.exe>
set -euo pipefail
probe=$(realpath "$1")
program=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/wine_loader.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
startWineSession "$probe" "$program"

cd "$work"
mkdir src new old
count=600
head -c $((768 * count)) /dev/urandom | split -b 768 -d -a 4 --additional-suffix=.pal - src/p
# What an uninterrupted run writes, and the outputs there before each run.
started=$(date +%s%N)
"$loader" "$program" --from raw --to jasc --output-dir new src/*.pal ||
    fail "the batch failed without a kill"
# Random kills land within the time an uninterrupted batch takes, however fast it is.
runMilliseconds=$((($(date +%s%N) - started) / 1000000))
for ((i = 0; i < count; i += 2)); do
    printf 'old palette %d' "$i" >"old/p$(printf %04d "$i").pal"
done
(cd new; md5sum -- *.pal) >new.sums
(cd old; md5sum -- *.pal) >old.sums

# Every output in out/ is the new file or the old one, and no old one is missing.
checkOutputs() {
    (cd out; md5sum -- *.pal) | awk -v kill="$1" '
        FILENAME == "new.sums" { fresh[$2] = $1; next }
        FILENAME == "old.sums" { before[$2] = $1; next }
        {
            seen[$2] = 1
            if ($1 == fresh[$2]) written++
            else if ($1 != before[$2]) { print "FAIL: kill " kill ": " $2 " is partly written"; bad = 1 }
        }
        END {
            for (name in before) if (!(name in seen)) { print "FAIL: kill " kill ": " name " is gone"; bad = 1 }
            if (bad) exit 1
            print "kill " kill ": " written + 0 " outputs written"
        }' new.sums old.sums -
}

ended=0
for kill in $(seq 1 16); do
    rm -rf out
    cp -r old out
    "$loader" "$program" --from raw --to jasc --output-dir out src/*.pal & pid=$!
    # The moment the first temporary file appears (a builtin, so the loop polls fast),
    # or a random moment after it.
    until compgen -G 'out/.tintmill-*' >/dev/null; do
        kill -0 "$pid" 2>/dev/null || fail "kill $kill: the batch ended before any new file"
    done
    if ((kill % 2 == 0)); then
        delay=$((RANDOM % (runMilliseconds / 4 + 1)))
        sleep "$((delay / 1000)).$(printf %03d $((delay % 1000)))"
    fi
    # A batch can still end first (that run then only shows the outputs whole); most kills
    # must land.
    if ! kill -KILL "$pid" 2>/dev/null; then
        ended=$((ended + 1))
        ((ended <= 4)) || fail "kill $kill: the batch had ended, in $ended runs so far"
    fi
    wait "$pid" 2>/dev/null || true
    timeout 60 "$server" -w || fail "Wine did not wind down after kill $kill"
    left=$(find out -name '.tintmill-*')
    [ -z "$left" ] || fail "kill $kill left behind: $left"
    checkOutputs "$kill" || exit 1
done
echo "PASS: $((16 - ended)) kills in a batch ($ended batches ended first); nothing left behind, every output whole"
