#!/usr/bin/env bash
# The manual pages lint clean; every option that tintmill-convert --help lists, and every
# format of the format table, is in its page, and its table of what each format keeps agrees
# with the format table (and says which formats are only read or only written); its
# sections come in a reader's order, the guarantees about files after the examples; the bash
# completion offers exactly those options, the formats read after --from and those written
# after --to.
# The README's table of formats names each format of the table, with its tag and extension.
# Usage: man_test.sh <tintmill-convert> <list-formats> <tintmill-convert.1> <completion> <README.md>
#                    <tintmill.1>
set -euo pipefail
program=$1
list_formats=$2
page=$3
completion=$4
readme=$5
shift 5
fail() { echo "FAIL: $*" >&2; exit 1; }

for file in "$page" "$@"; do
    lint=$(mandoc -Tlint "$file" 2>&1) || fail "mandoc -Tlint $file:
$lint"
    lint=$(groff -man -ww -z "$file" 2>&1)
    [ -z "$lint" ] || fail "groff -man -ww $file:
$lint"
done

shown=$(mandoc -Tascii "$page" | col -b)

# What a reader looks for first comes first; other sections may sit between these.
order="NAME SYNOPSIS DESCRIPTION OPTIONS FORMATS EXAMPLES HOW_FILES_ARE_WRITTEN SEE_ALSO"
sections=$(grep -E '^[A-Z][A-Z ]*$' <<<"$shown" | tr ' ' '_')
found=$({ grep -xF -f <(tr ' ' '\n' <<<"$order") <<<"$sections" || true; } | tr '\n' ' ')
[ "$found" = "$order " ] || fail "the sections of $(basename "$page") are
$(tr '_' ' ' <<<"$sections")
not in the order $(sed "s/ /, /g; s/_/ /g" <<<"$order")"

in_page() { grep -qE -- "(^|[^A-Za-z-])$1([^A-Za-z-]|$)" <<<"$shown"; }

options=$("$program" --help | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | tr -d ' ,' | sort -u)
[ -n "$options" ] || fail "--help lists no options"
for option in $options; do
    in_page "$option" || fail "$option is in --help but not in $(basename "$page")"
done

table=$("$list_formats")
[ -n "$table" ] || fail "the format table is empty"
names=$(cut -d ' ' -f 1 <<<"$table")
for word in $names $(cut -d ' ' -f 2 <<<"$table"); do
    in_page "$word" || fail "the format $word is not in $(basename "$page")"
done

# The page's table of what each format keeps: a row a format, as the table's flags say, and
# whether its files are read and written, only read or only written.
keeps_table=$(awk '/^ *What each format keeps$/ { on = 1; next }
    on && $1 == "format" { rows = 1; next }
    rows && NF == 0 { exit }
    rows { print $1, $2, $3, $4, $5, $6 }' <<<"$shown")
[ "$(sort <<<"$keeps_table")" = "$("$list_formats" --keeps | sort)" ] || fail "the page's table of what each format keeps
$keeps_table
is not the table's
$("$list_formats" --keeps)"

# The README's rows: "| `name`: ... | `TAG` | `.ext` |", one a format, and no other.
rows=$(grep -E '^\| `[a-z0-9]+`:' "$readme" | sed -E 's/^\| `([a-z0-9]+)`:[^|]*\| `([A-Za-z0-9]+)` \| `([^`]*)` \|.*/\1 \2 \3/')
[ "$(sort <<<"$rows")" = "$(sort <<<"$table")" ] || fail "the README's formats
$rows
are not the table's
$table"

# The completion's words: its long options, and what it offers after --from and --to, asked
# of the completion itself.
sorted() { tr -s ' \n' '\n' | sed '/^$/d' | sort; }
offered_after() {
    (
        # shellcheck disable=SC1090
        source "$completion"
        COMP_WORDS=("$program" "$@")
        COMP_CWORD=$#
        _tintmill_convert
        printf '%s\n' "${COMPREPLY[@]}"
    )
}
long_options=$(grep '^--' <<<"$options" | sorted)
offered=$(offered_after -- | sorted)
[ "$offered" = "$long_options" ] || fail "the completion offers
$offered
but --help lists
$long_options"
[ "$(offered_after --from '' | sorted)" = "$( (echo auto; "$list_formats" --read) | sorted)" ] ||
    fail "the completion of --from is not auto and the table's formats that are read"
[ "$(offered_after --to '' | sorted)" = "$("$list_formats" --written | sorted)" ] ||
    fail "the completion of --to is not the table's formats that are written"
echo "PASS: $(wc -w <<<"$options") options and $(wc -l <<<"$table") formats, each in the page and the completion"
