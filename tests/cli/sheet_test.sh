#!/usr/bin/env bash
# The formats only written, read back by real parsers: a palette of names that markup and
# style sheets must escape (quotes, <, &, emoji, leading digits, spaces, tabs, duplicates)
# written by tintmill-convert as a swatch sheet and as CSS, then parsed by html5lib and
# tinycss2 (check_sheet.py), each swatch and property checked against its colour; and a
# palette of thousands of colours of one name. Neither format is ever taken for a source.
# Skipped, with the reason, when python3 or either parser is missing.
# Usage: sheet_test.sh <tintmill-convert> <check_sheet.py>
set -euo pipefail
program=$1
checker=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# The system's Python, where Debian's packages are, before any other on the PATH.
python=""
for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" >/dev/null && "$candidate" -c 'import html5lib, tinycss2' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    echo "skipped: no python3 with html5lib and tinycss2 (python3-html5lib, python3-tinycss2;" \
        ".ci/install-deps installs them)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The palette: red green blue alpha, then the name; and what each becomes. A property is
# the name made an identifier: see css.cpp.
title='<Sheet> & "Friends" */ </title>'
colours=(
    "255 128 0 255|Sky Blue!|#ff8000|sky-blue"
    "1 2 3 255|\"Quoted\" <b>&amp;</b> 'single'|#010203|quoted-b-amp-b-single"
    "10 20 30 128|1st Colour|#0a141e80|1st-colour"
    "40 50 60 255||#28323c|colour-3"
    "70 80 90 0|😀 Grin|#46505a00|😀-grin"
    "1 1 1 255|Red|#010101|red"
    "2 2 2 255|red|#020202|red-3"
    "3 3 3 255|red-2|#030303|red-2"
    "4 4 4 255|colour-3|#040404|colour-3-2"
    "5 5 5 255|!!!|#050505|colour-9"
    "6 6 6 255|café naïve|#060606|café-naïve"
    "7 7 7 255|a	b|#070707|a-b"
    "8 8 8 255|❤️ love|#080808|love"
    "9 9 9 255|--x: red; } */|#090909|x-red"
    "11 11 11 255|</li></ol><script>alert(1)</script>|#0b0b0b|li-ol-script-alert-1-script"
    "12 12 12 255|Σπίτι 家|#0c0c0c|Σπίτι-家"
)
{
    printf 'GIMP Palette\nName: %s\nChannels: RGBA\n#\n' "$title"
    for entry in "${colours[@]}"; do
        IFS='|' read -r values name _ _ <<<"$entry"
        printf '%s %s\n' "$values" "$name"
    done
} >names.gpl
# The expected lines; a tab in a name as \t.
expected() {
    printf '%s\n' "$1"
    local i=0 entry values name hex property
    for entry in "${colours[@]}"; do
        IFS='|' read -r values name hex property <<<"$entry"
        printf '%d\t%s\t%s\t%s\n' "$i" "$hex" "$property" "${name//	/\\t}"
        i=$((i + 1))
    done
}
expected "$title" >expected-html
# A comment cannot hold "*/": the title's is broken as "* /".
expected "${title//\*\//* /}" >expected-css

"$program" --to html names.gpl names.html
"$program" --to css names.gpl names.css
"$python" "$checker" html names.html expected-html
"$python" "$checker" css names.css expected-css

# The same bytes every time.
"$program" --to html names.gpl again.html
"$program" --to css names.gpl again.css
cmp -s names.html again.html || fail "the swatch sheet differs from one run to the next"
cmp -s names.css again.css || fail "the CSS differs from one run to the next"

# A palette without its own name takes the destination's; one without names, numbered
# properties.
printf 'GIMP Palette\n1 2 3\n4 5 6\n' >plain.gpl
"$program" --to html plain.gpl "Plain & Simple.html"
"$program" --to css plain.gpl "Plain & Simple.css"
printf 'Plain & Simple\n0\t#010203\tcolour-0\t\n1\t#040506\tcolour-1\t\n' >expected-plain
"$python" "$checker" html "Plain & Simple.html" expected-plain
"$python" "$checker" css "Plain & Simple.css" expected-plain

# The most colours, all of one name: one swatch each, and as many properties, none the same.
count=65535
awk -v n=$count 'BEGIN { print "GIMP Palette\nName: many"
    for (i = 0; i < n; i++) printf "%d %d %d Same\n", int(i / 256) % 256, i % 256, (i * 7) % 256 }' >many.gpl
awk -v n=$count 'BEGIN { print "many"
    for (i = 0; i < n; i++) printf "%d\t#%02x%02x%02x\t%s\tSame\n", i, int(i / 256) % 256, i % 256, (i * 7) % 256,
        i == 0 ? "same" : "same-" (i + 1) }' >expected-many
"$program" --to html many.gpl many.html
"$program" --to css many.gpl many.css
"$python" "$checker" html many.html expected-many
"$python" "$checker" css many.css expected-many

# Never a source: content never tells them, and they cannot be named.
for format in html css; do
    status=0
    "$program" --to gpl "names.$format" out.gpl 2>stderr || status=$?
    [ "$status" = 1 ] || fail "names.$format read as a palette (exit status $status)"
    [ ! -e out.gpl ] || fail "names.$format was converted"
    status=0
    "$program" --from "$format" --to gpl "names.$format" out.gpl 2>stderr || status=$?
    [ "$status" = 2 ] || fail "--from $format was taken (exit status $status)"
    grep -qF "tintmill-convert: $format is a format tintmill-convert writes, never reads" stderr ||
        fail "--from $format was refused as: $(cat stderr)"
done
echo "PASS: the swatch sheet and the CSS read back by html5lib and tinycss2"
