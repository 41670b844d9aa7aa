#!/usr/bin/env bash
# The prose that lists the formats names every format of the table, by the title that
# tintmill-convert --help names it by: the README's opening (up to its first section), the
# first paragraph of the manual page's DESCRIPTION, and the Windows setup's read-me.
# Usage: format_lists_test.sh <list-formats> <tintmill-convert.1> <README.md> <README.txt.in>
set -euo pipefail
list_formats=$1
page=$2
readme=$3
windows_readme=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

titles=$("$list_formats" --titles)
[ -n "$titles" ] || fail "the format table is empty"

# Each text on one line, so that a title broken over two lines still counts.
oneLine() { tr -s ' \r\n' ' '; }
readme_opening=$(sed '/^## /,$d' "$readme" | oneLine)
# Lines as wide as a paragraph, so that none breaks a title at its hyphen; awk reads to the
# end, so that nothing before it dies of a broken pipe.
description=$(mandoc -Tascii -O width=1000 "$page" | col -b |
    awk '/^DESCRIPTION$/ { on = 1; next } on && /^$/ { on = 0; done = 1 } on && !done' | oneLine)
windows_text=$(oneLine <"$windows_readme")
[ -n "$readme_opening" ] || fail "$readme has no opening before its first section"
[ -n "$description" ] || fail "$(basename "$page") has no DESCRIPTION"

missing=""
check() {
    local title
    while IFS= read -r title; do
        grep -qwF -- "$title" <<<"$2" || missing+="${missing:+$'\n'}$1 does not name the format $title"
    done <<<"$titles"
}
check "the README's opening" "$readme_opening"
check "the manual page's DESCRIPTION" "$description"
check "the Windows read-me" "$windows_text"
[ -z "$missing" ] || fail "$missing"
echo "PASS: $(wc -l <<<"$titles") formats, each named in the README's opening, the manual page's DESCRIPTION and the Windows read-me"
