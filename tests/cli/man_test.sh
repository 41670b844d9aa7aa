#!/usr/bin/env bash
# The manual pages lint clean, and every option that tintmill-convert --help lists is in
# its page. Usage: man_test.sh <tintmill-convert> <tintmill-convert.1> <tintmill.1>
set -euo pipefail
program=$1
page=$2
shift 2
fail() { echo "FAIL: $*" >&2; exit 1; }

for file in "$page" "$@"; do
    lint=$(mandoc -Tlint "$file" 2>&1) || fail "mandoc -Tlint $file:
$lint"
    lint=$(groff -man -ww -z "$file" 2>&1)
    [ -z "$lint" ] || fail "groff -man -ww $file:
$lint"
done

shown=$(mandoc -Tascii "$page" | col -b)
options=$("$program" --help | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | tr -d ' ,' | sort -u)
[ -n "$options" ] || fail "--help lists no options"
for option in $options; do
    grep -qE -- "(^|[^A-Za-z-])$option([^A-Za-z-]|$)" <<<"$shown" ||
        fail "$option is in --help but not in $(basename "$page")"
done
echo "PASS: $(wc -w <<<"$options") options, each in the page"
