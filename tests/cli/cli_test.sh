#!/usr/bin/env bash
# tintmill-convert, command line by command line: the exit status, standard error and the
# bytes written, from one table. The same table runs the Windows program under Wine.
# Usage: cli_test.sh <version> <program> [arguments before the command's own...]
# TINTMILL_REAL_PALETTES: the folder of palettes that other programs wrote (optional).
set -euo pipefail
version=$1
shift
program=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work" # for the cases run as another user
cd "$work"

# Where a launcher finds that this machine cannot run the program, it says why, and 77
# reports the whole table as skipped.
status=0
reason=$("${program[@]}" --version 2>&1) || status=$?
if [ "$status" = 77 ]; then
    echo "$reason"
    exit 77
fi

# Symbolic links are only made for the native program; a Windows program joins an output
# folder and a file name with its own separator.
native=true
sep=/
if [[ ${program[*]} == *.exe* ]]; then
    native=false
    sep='\'
fi

# --- Fixtures, made here byte by byte -----------------------------------------------------
values=()
for ((i = 0; i < 768; i++)); do values+=($(((i * 7 + 3) % 256))); done
escapes() { local v out=""; for v in "$@"; do out+=$(printf '\\%03o' "$v"); done; printf '%s' "$out"; }
header_riff='RIFF\020\004\000\000PAL data\004\004\000\000\000\003\000\001'
# The palette as RIFF, every entry's fourth byte being $1.
riff_with_flags() {
    printf "$header_riff"
    for ((i = 0; i < 768; i += 3)); do
        printf "$(escapes "${values[i]}" "${values[i + 1]}" "${values[i + 2]}" "$1")"
    done
}
real=${TINTMILL_REAL_PALETTES:-}
have_real=false
if [ -n "$real" ] && [ -d "$real" ]; then have_real=true; fi

make_template() {
    mkdir template
    cd template
    printf "$(escapes "${values[@]}")" >pal.raw
    {
        printf 'JASC-PAL\r\n0100\r\n256\r\n'
        for ((i = 0; i < 768; i += 3)); do
            printf '%d %d %d\r\n' "${values[i]}" "${values[i + 1]}" "${values[i + 2]}"
        done
    } >pal.jasc
    riff_with_flags 0 >pal.riff
    mkdir expect
    cp pal.raw pal.jasc pal.riff expect/
    # Sources in an odd but readable form of each format, rewritten in the standard form.
    sed 's/^\([0-9]\) /00\1 /' pal.jasc >odd.jasc
    { riff_with_flags 127; printf 'LIST'; } >odd.riff
    { cat pal.raw; printf 'ADBE'; } >odd.raw
    printf 'JASC-PAL\r\n0100\r\n256\r\n1 2 x\r\n' >bad.pal
    cp pal.raw one.raw
    cp pal.riff two.riff
    cp pal.raw own.pal
    # The newer formats, each written here from the same values.
    {
        printf 'GIMP Palette\nName: pal\nColumns: 16\n#\n'
        for ((i = 0; i < 768; i += 3)); do
            printf '%3d %3d %3d\tIndex %d\n' "${values[i]}" "${values[i + 1]}" "${values[i + 2]}" $((i / 3))
        done
    } >expect/pal.gpl
    for ((i = 0; i < 768; i += 3)); do
        printf '%02x%02x%02x\n' "${values[i]}" "${values[i + 1]}" "${values[i + 2]}"
    done >expect/pal.hex
    { cat pal.raw; printf '\001\000\377\377'; } >expect/pal.act
    # 6-bit values, each the nearest to v*63/255, and what they read back as.
    sixbit=($(for v in "${values[@]}"; do echo "$v"; done | awk '{ printf "%d ", int($1 * 63 / 255 + 0.5) }'))
    printf "$(escapes "${sixbit[@]}")" >expect/pal.vga
    printf "$(escapes $(for v in "${sixbit[@]}"; do echo "$v"; done |
        awk '{ printf "%d ", int($1 * 255 / 63 + 0.5) }'))" >expect/pal.vga.raw
    printf "$(escapes $(for ((i = 0; i < 768; i++)); do echo $(((i * 7 + 3) % 64)); done))" >six.raw
    printf 'JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n' >small.jasc
    { printf '\001\002\003\004\005\006'; head -c 762 /dev/zero; } >expect/small.raw
    { printf 'GIMP Palette\n'; for ((i = 0; i < 300; i++)); do echo '1 2 3'; done; } >many.gpl
    { printf 'JASC-PAL\r\n0100\r\n300\r\n'; for ((i = 0; i < 300; i++)); do printf '1 2 3\r\n'; done; } >expect/many.jasc
    printf 'hello\n' >notes.txt
    # Text as long as a raw palette; read as raw, its letters.
    { printf 'red 255 0 0\ngreen 0 255 0\n'; head -c 742 /dev/zero | tr '\0' '\n'; } >list768.txt
    # Paint.NET's palettes and lists of eight digits, each holding the colours 010203 and
    # 0a0b0c (or where the alpha is not where the list shows it, the digits it reads).
    printf ';paint.net Palette File\r\n;Palette Name: Caf\303\251 \360\237\216\250\r\n;Description: <a href="x">x</a>\r\n;Colors: 3\r\nFF010203\r\nff0a0B0c\r\n' >pdn.txt
    printf ';paint.net Palette File\n;Colors: 2\n010203\n0A0B0C' >pdn-lf.txt
    printf 'FF010203\nFF0a0b0c\n' >argb.hex
    printf '010203ff\n0a0b0cFF\n' >rgba.hex
    printf 'FF0102FF\nFF0A0BFF\n' >both.hex
    printf '80010203\n0a0b0c80\n' >neither.hex
    printf 'GIMP Palette\nChannels: RGBA\n  1   2   3 255\tone\n 10  11  12   0\n' >rgba.gpl
    printf 'Sweetie\r\n#010203\r\n0a0b0c\r\n' >titled.hex
    printf '010203\n0a0b0c\n' >expect/two.hex
    printf 'ff0102\nff0a0b\n' >expect/both-rgba.hex
    printf '0102ff\n0a0bff\n' >expect/both-argb.hex
    # Read as RRGGBBAA, with the alpha the list is written with again.
    printf '80010203\n0a0b0c80\n' >expect/neither.hex
    printf '010203ff\n0a0b0c00\n' >expect/rgba.hex
    { printf '\001\002\003\012\013\014'; head -c 762 /dev/zero; } >expect/two.raw
    {
        printf ';paint.net Palette File\r\n;Palette Name: pal\r\n;Colors: 256\r\n'
        for ((i = 0; i < 768; i += 3)); do
            printf 'FF%02x%02x%02x\r\n' "${values[i]}" "${values[i + 1]}" "${values[i + 2]}"
        done
    } >expect/pal.txt
    {
        printf 'JASC-PAL\r\n0100\r\n256\r\n'
        od -An -v -tu1 -w3 list768.txt | awk '{ printf "%d %d %d\r\n", $1, $2, $3 }'
    } >expect/list768.jasc
    printf '\000\001junk' >junk.bin
    # Near misses and files that are no palette, each as its first bytes tell.
    printf 'ff0000\nff00zz\n00ff00\n' >typo.hex
    head -c 1000 pal.riff >cut.riff
    printf '\377\330\377\340\000\020JFIF\000\001' >photo.jpg
    printf '[ColorEffects:Disabled]\nColor=56,56,56\n\n[Colors:Button]\nBackgroundNormal=49,54,59\n' >scheme.colors
    printf '\177ELF\002\001\001\000\000\000\000\000\000\000\000\000\003\000' >program
    # Adobe's swatches: ASE global RGB colours (each channel the float v/255) and ACO
    # version-1 and version-2 sections (each channel v*257), named "#rrggbb".
    perl -0777 -ne '@v = unpack("C*", $_);
        print "ASEF", pack("nnN", 1, 0, @v / 3);
        for ($i = 0; $i < @v; $i += 3) {
            @c = @v[$i .. $i + 2];
            print pack("nNn", 1, 36, 8), pack("n*", map(ord, split(//, sprintf("#%02x%02x%02x", @c))), 0),
                "RGB ", pack("f>3", map($_ / 255, @c)), pack("n", 0);
        }' pal.raw >expect/pal.ase
    perl -0777 -ne '@v = unpack("C*", $_);
        for $version (1, 2) {
            print pack("nn", $version, @v / 3);
            for ($i = 0; $i < @v; $i += 3) {
                @c = @v[$i .. $i + 2];
                print pack("n5", 0, map($_ * 257, @c), 0);
                print pack("N", 8), pack("n*", map(ord, split(//, sprintf("#%02x%02x%02x", @c))), 0)
                    if $version == 2;
            }
        }' pal.raw >expect/pal.aco
    # One Lab colour outside sRGB (L 50, a 100, b -100), clipped to c900ff; a colour space
    # no conversion knows; 4 billion blocks declared in 12 bytes.
    { printf 'ASEF\000\001\000\000\000\000\000\001\000\001\000\000\000\024\000\000LAB '; perl -e 'print pack("f>3", 0.5, 100, -100), pack("n", 2)'; } >lab.ase
    printf 'c900ff\n' >expect/lab.hex
    printf '\000\001\000\001\000\003\000\001\000\002\000\003\000\004' >space3.aco
    printf 'ASEF\000\001\000\000\377\377\377\377' >huge.ase
    cp pal.raw 'Palette-ü-ß.pal'
    mkdir outdir
    if $native; then ln -s pal.raw link.pal; fi
    mkdir -p locked/out
    chmod 700 locked
    # Two sources of one name, and a folder whose palette a batch must not overwrite.
    mkdir art art/a art/b kept
    cp pal.raw art/a/pal.pal
    cp pal.jasc art/b/pal.pal
    cp pal.jasc kept/pal.pal
    # A folder anyone may write into, holding an output only root may replace and a folder
    # where an output would go.
    cp pal.raw ro.raw
    cp pal.raw three.raw
    mkdir shared shared/three.pal
    chmod 777 shared
    printf 'old' >old.txt
    cp old.txt shared/ro.pal
    chmod 444 shared/ro.pal
    if $native; then
        mkdir linked other
        cp pal.riff other/x.riff
        ln -s ../other/x.riff linked/pal.pal
        cp pal.jasc hardlinked.jasc
        ln hardlinked.jasc other-name.jasc
        # Output folders holding symbolic links to names not there yet: another output's,
        # one name for two links, a chain ending in an absolute path, a name of no output,
        # and a link to itself.
        mkdir dangling dangling/next dangling/both dangling/chain dangling/apart dangling/loop
        ln -s two.pal dangling/next/one.pal
        ln -s gone.pal dangling/both/one.pal
        ln -s gone.pal dangling/both/two.pal
        ln -s mid.pal dangling/chain/one.pal
        ln -s ../chain/gone.pal dangling/chain/mid.pal
        ln -s "$work/case/dangling/chain/gone.pal" dangling/chain/two.pal
        ln -s elsewhere.pal dangling/apart/one.pal
        ln -s one.pal dangling/loop/one.pal
        # One source under other names: a symbolic link and a hard link.
        mkdir same same/linked same/hard
        ln -s ../../art/a/pal.pal same/linked/pal.pal
        ln art/a/pal.pal same/hard/pal.pal
    fi
    # What the palettes other programs wrote hold, read here independently of the program.
    if $have_real; then
        head -c 768 "$real/act772_213col_space-invaders-8086.act" >expect/act772.raw
        # shellcheck disable=SC2046
        printf "$(escapes $(tail -c +25 "$real/riff256_colorpalettecodable_sample.pal" |
            od -An -v -tu1 -w4 | awk '{ print $1, $2, $3 }'))" >expect/riff256.raw
        # shellcheck disable=SC2046
        printf "$(escapes $(tail -n +4 "$real/jasc256_crlf_grafx2_db16_programmers-palettes.pal" |
            head -n 256 | tr -d '\r'))" >expect/jasc256.raw
        # The RGB blocks of an ASE file, and the version-1 section of an ACO file of RGB colours.
        perl -0777 -ne '$p = 12;
            for $block (1 .. unpack("N", substr($_, 8, 4))) {
                ($type, $length) = unpack("nN", substr($_, $p, 6));
                $model = $p + 8 + 2 * unpack("n", substr($_, $p + 6, 2));
                printf "%02x%02x%02x\n", map(int($_ * 255 + 0.5), unpack("f>3", substr($_, $model + 4, 12)))
                    if $type == 1;
                $p += 6 + $length;
            }' "$real/ase64_rgb-global_lospec-resurrect-64_asetoaco.ase" >expect/ase64.hex
        perl -0777 -ne 'for $i (1 .. unpack("n", substr($_, 2, 2))) {
                printf "%02x%02x%02x\n", map(int($_ * 255 / 65535 + 0.5), unpack("x2n3", substr($_, 10 * $i - 6, 10)));
            }' "$real/aco6_v1v2-rgb-names-8bim-trailer_photoshop_adobe-color-swatch.aco" >expect/aco6.hex
    fi
    cd ..
}
# Every format the program lists, each palette written by the program itself in it.
help=$("${program[@]}" --help | tr -d '\r' | tr '\n' ' ')
listed=$(sed -n 's/.*the format to write: \(.*\) -o, --output-dir.*/\1/p' <<<"$help" | tr -d ',' |
    sed 's/ or / /')
[ -n "$listed" ] || { echo "FAIL - --help lists no formats to write"; exit 1; }
# Every format read; those written but not among them are only written ("It also writes
# palettes as HTML and CSS files for web pages"), and can be no source.
read_listed=$(sed -n 's/.*the format of every source: \(.*\) (the default).*/\1/p' <<<"$help" |
    tr -d ',' | sed 's/ or / /')
written_only=""
round_trip=""
for format in $listed; do
    if [[ " $read_listed " == *" $format "* ]]; then
        round_trip+="$format "
    else
        written_only+="$format "
    fi
done
written_only_titles=$(sed -n 's/.* It also writes palettes as \([^.]*\) files for web pages.*/\1/p' <<<"$help" |
    sed 's/,//g; s/ and / /')
[ "$(wc -w <<<"$written_only")" = "$(wc -w <<<"$written_only_titles")" ] ||
    { echo "FAIL - --help names the formats only written ($written_only) by the titles \"$written_only_titles\""; exit 1; }
# Those that hold more than 256 colours, as a refusal names them: --help names every format
# by its title too, in the same order ("between JASC-PAL, RIFF, ... and VGA formats"), and the
# tables of 256 among them ("(ACT, raw and VGA hold 256; ...)"); the formats only read are
# named after them ("and reads SwatchBooker files"), and are no format to write.
titles=$(sed -n 's/.* colours between \(.*\) formats (.*/\1/p' <<<"$help" | sed 's/,//g; s/ and / /')
tables=$(sed -n 's/.* formats (\([^)]*\) hold 256[;)].*/\1/p' <<<"$help" | sed 's/,//g; s/ and / /')
# Every format written that holds fewer: "(ACT, raw and VGA hold 256; Procreate 30)".
fewer=$(sed -n 's/.* formats (\([^)]*\)).*/\1/p' <<<"$help" | sed 's/[,;]//g; s/ and / /g; s/ hold / /; s/ [0-9][0-9]*//g')
read -r -a title_list <<<"$titles"
read -r -a name_list <<<"$round_trip"
[ -n "$tables" ] || { echo "FAIL - --help names no formats that hold 256 colours"; exit 1; }
[ "${#title_list[@]}" = "${#name_list[@]}" ] ||
    { echo "FAIL - --help names the formats by ${#title_list[@]} titles and ${#name_list[@]} names"; exit 1; }
many_holders=""
few_holders="" # those that hold fewer than 256 (Procreate's 30)
for i in "${!name_list[@]}"; do
    [[ " $fewer " == *" ${title_list[i]} "* ]] || many_holders+="${name_list[i]} "
    [[ " $fewer " != *" ${title_list[i]} "* || " $tables " == *" ${title_list[i]} "* ]] ||
        few_holders+="${name_list[i]} "
done
make_template
# Palettes of the most colours and more, and a standard input too long, made once.
awk 'BEGIN { print "GIMP Palette"; for (i = 0; i < 65535; i++) printf "%d %d %d\n", int(i / 256), i % 256, (i * 7) % 256 }' >"$work/most.gpl"
{ cat "$work/most.gpl"; echo '1 2 3'; } >"$work/huge.gpl"
perl -e 'my $n = 65535; my $data = pack("vv", 0x300, $n);
    $data .= pack("C4", $_ >> 8, $_ & 255, ($_ * 7) & 255, 0) for 0 .. $n - 1;
    print "RIFF", pack("V", 12 + length $data), "PAL data", pack("V", length $data), $data' >"$work/most.riff"
perl -e 'print ";paint.net Palette File\r\n;Palette Name: out\r\n;Colors: 65535\r\n";
    printf "FF%02x%02x%02x\r\n", $_ >> 8, $_ & 255, ($_ * 7) & 255 for 0 .. 65534' >"$work/most.txt"
head -c $((16 * 1024 * 1024 + 1)) /dev/zero >"$work/big.bin"
"${program[@]}" --from raw --to hex "$work/template/pal.raw" "$work/all.hex"
head -n 30 "$work/all.hex" >"$work/first30.hex"
for format in $listed; do
    if [[ " $few_holders " == *" $format "* ]]; then
        "${program[@]}" --from hex --to "$format" "$work/first30.hex" "$work/template/written.$format"
    else
        "${program[@]}" --from raw --to "$format" "$work/template/pal.raw" "$work/template/written.$format"
    fi
done

# Each case starts from a fresh copy of the fixtures.
make_fixtures() {
    cd "$work"
    rm -rf case
    cp -a template case
    cd case
}

passed=0
failed=0

# record NAME PROBLEMS: the verdict on one case; no problems, no failure.
record() {
    if [ -z "$2" ]; then
        passed=$((passed + 1))
        echo "ok - $1"
    else
        failed=$((failed + 1))
        echo "FAIL - $1:$2"
    fi
}

# check NAME STATUS STDERR [FILE EXPECTED]... -- ARGUMENTS...
# STDERR is the whole of standard error, or "usage: <first line>" for a usage error, whose
# further lines must give the usage. Each FILE must hold the bytes of EXPECTED afterwards
# ("-" for "must not exist").
check() {
    local name=$1 status=$2 stderr=$3
    shift 3
    local files=()
    while [ "$1" != "--" ]; do files+=("$1"); shift; done
    shift
    make_fixtures
    local got=0 run=("${program[@]}")
    if [ -n "${as_nobody:-}" ]; then
        run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${program[@]}")
    fi
    : >stdout
    case ${stdout_to:-file} in
    file) "${run[@]}" "$@" >stdout 2>stderr <"${stdin_from:-/dev/null}" || got=$? ;;
    full) "${run[@]}" "$@" >/dev/full 2>stderr <"${stdin_from:-/dev/null}" || got=$? ;;
    closed) "${run[@]}" "$@" >&- 2>stderr <"${stdin_from:-/dev/null}" || got=$? ;;
    # A pipe whose reader has gone, as after "| head -n 1"; SIGPIPE left at its default.
    gone) perl -e 'pipe(R, W); close R; open(STDOUT, ">&W"); exec @ARGV' "${run[@]}" "$@" \
        2>stderr <"${stdin_from:-/dev/null}" || got=$? ;;
    esac
    local problems=""
    [ "$got" = "$status" ] || problems+=" exit status $got, not $status;"
    if [[ $stderr == usage:* ]]; then
        [ "$(head -n 1 stderr)" = "tintmill-convert: ${stderr#usage: }" ] ||
            problems+=" standard error began \"$(head -n 1 stderr)\";"
        grep -q '^Usage: tintmill-convert' stderr || problems+=" no usage line;"
    elif [ "$(cat stderr)" != "$stderr" ]; then
        problems+=" standard error was \"$(cat stderr)\";"
    fi
    [[ " $* " == *" --verbose "* || " $* " == *" --help "* || " $* " == *" --version "* ||
        " $* " == *" - " || " $* " == *" --show "* ]] || [ ! -s stdout ] ||
        problems+=" printed \"$(cat stdout)\";"
    local i
    for ((i = 0; i < ${#files[@]}; i += 2)); do
        if [ "${files[i + 1]}" = "-" ]; then
            [ ! -e "${files[i]}" ] || problems+=" ${files[i]} exists;"
        elif ! cmp -s "${files[i]}" "${files[i + 1]}"; then
            problems+=" ${files[i]} does not match ${files[i + 1]};"
        fi
    done
    record "$name" "$problems"
}

# Whether the last case wrote exactly the bytes of FILE to standard output.
check_output() {
    local problems=""
    cmp -s stdout "$2" || problems=" standard output does not match $2"
    record "$1" "$problems"
}

# What the last case printed on standard output.
check_stdout() {
    local problems=""
    [ "$(tr -d '\r' <stdout)" = "$2" ] || problems=" printed \"$(cat stdout)\""
    record "$1" "$problems"
}

# --- Usage errors ------------------------------------------------------------------------
check "no arguments" 2 "usage: --to FORMAT is missing" --
# "a, b or c": the formats the program lists, as a sentence names them.
in_words() { sed -E 's/ +$//; s/ /, /g; s/, ([^,]*)$/ or \1/' <<<"$*"; }
# "a, b and c".
and_words() { sed -E 's/ +$//; s/ /, /g; s/, ([^,]*)$/ and \1/' <<<"$*"; }
check "unknown format" 2 "usage: unknown format \"bmp\" (use $(in_words $listed))" \
    -- --to bmp pal.raw out
# Those only read are no format to write; those only written no format to read.
check "unknown source format" 2 "usage: unknown format \"gif\" (use $(in_words $read_listed))" \
    -- --from gif --to raw pal.raw out
for format in $read_listed; do
    [[ " $listed auto " == *" $format "* ]] ||
        check "$format is only read" 2 \
            "usage: $(sed -n "s/.* and reads \([^.]*\) files\..*/\1/p" <<<"$help") files are only read, never written (use $(in_words $listed))" \
            -- --to "$format" pal.raw out
done
for format in $written_only; do
    check "$format is only written" 2 \
        "usage: $format is a format tintmill-convert writes, never reads (use $(in_words $read_listed))" \
        -- --from "$format" --to raw pal.raw out
done
check "unknown option" 2 "usage: unknown option --colour" -- --to raw --colour pal.raw out
check "option without its value" 2 "usage: option --to needs a value" -- pal.raw out --to
check "flag given a value" 2 "usage: option --in-place takes no value" \
    -- --in-place=yes --to raw pal.raw out
check "DEST missing" 2 "usage: DEST is missing" -- --to raw pal.raw
check "more than two paths" 2 "usage: more than one SOURCE needs --output-dir DIR" \
    -- --to raw pal.raw pal.jasc out
check "missing output folder" 2 "usage: the output folder nowhere does not exist" \
    -- --to raw -o nowhere pal.raw
check "an empty SOURCE" 2 "usage: argument 3 is empty" -- --to raw "" out
check "an empty DEST" 2 "usage: argument 4 is empty" -- --to raw pal.raw ""
check "an empty output folder" 2 "usage: the output folder (argument 2) is empty" \
    -- -o "" --to raw pal.raw
check "an empty output folder after =" 2 "usage: the output folder is empty" \
    -- --output-dir= --to raw pal.raw
check "output folder that is a file" 2 "usage: notes.txt is not a folder" \
    -- --to raw --output-dir=notes.txt pal.raw
check "output folder without sources" 2 "usage: no SOURCE given" -- --to raw -o outdir

# --- Every pair of formats, named and detected, equal ones rewritten in standard form ----
for from in jasc riff raw; do
    for to in jasc riff raw; do
        check "$from to $to" 0 "" out "expect/pal.$to" -- --from "$from" --to "$to" "pal.$from" out
        check "odd $from to $to, detected" 0 "" out "expect/pal.$to" -- --to "$to" "odd.$from" out
    done
done
# A DEST whose extension is another format's is written as asked, and said to be.
check "a GIMP palette into a .pal file is said to be one" 0 \
    "tintmill-convert: warning: outdir${sep}pal.pal is written in the GIMP format, though .pal is the extension of the JASC-PAL, RIFF, raw and VGA formats" \
    outdir/pal.pal expect/pal.gpl -- --to gpl pal.raw "outdir${sep}pal.pal"
check "a raw palette into a .HEX file is said to be one" 0 \
    "tintmill-convert: warning: x.HEX is written in the raw format, though .hex is the extension of the hex format" \
    x.HEX expect/pal.raw -- --to raw pal.jasc x.HEX
check "a RIFF palette into a .PAL file fits its extension" 0 "" x.PAL expect/pal.riff \
    -- --to riff pal.raw x.PAL
check "format names in any case" 0 "" out expect/pal.jasc -- --from MS --to Jasc pal.riff out
check "tags as format names" 0 "" out expect/pal.raw -- -f jasc -t SC pal.jasc out
check "an existing destination is replaced" 0 "" pal.jasc expect/pal.riff -- --to riff pal.raw pal.jasc

# Whatever formats there are: each reads what it writes, and writes it again the same.
for format in $round_trip; do
    said=""
    [ "$format" != txt ] ||
        said='tintmill-convert: warning: "written" holds 256 colours; Paint.NET shows the first 96, the other 160 are written but not shown there'
    check "$format rewritten in its standard form is itself" 0 "$said" "outdir/written.$format" \
        "written.$format" -- --from "$format" --to "$format" "written.$format" "outdir/written.$format"
done

# --- The newer formats, standard input and output ---------------------------------------
for to in gpl act hex vga; do
    ext=$to
    [ "$to" != vga ] || ext=pal
    check "raw into $to, named by its extension" 0 "" "outdir/pal.$ext" "expect/pal.$to" \
        -- --to "$to" -o outdir pal.raw
done
for from in gpl act hex; do
    check "$from back to raw, detected" 0 "" out expect/pal.raw -- --to raw "expect/pal.$from" out
done
check "vga back to raw, named" 0 "" out expect/pal.vga.raw -- --from vga --to raw expect/pal.vga out
for format in ase aco; do
    check "raw into $format, named by its extension" 0 "" "outdir/pal.$format" "expect/pal.$format" \
        -- --to "$format" -o outdir pal.raw
    check "$format back to raw, detected" 0 "" out expect/pal.raw -- --to raw "expect/pal.$format" out
    stdin_from=expect/pal.$format check "$format from standard input" 0 "" out expect/pal.riff \
        -- --to riff - out
done
check "Lab colours outside sRGB are clipped, and said to be" 0 \
    "tintmill-convert: warning: lab.ase: 1 of its Lab colours lies outside sRGB and is clipped to it" \
    out expect/lab.hex -- --to hex lab.ase out
check "an ACO colour space no conversion knows is named" 1 \
    "tintmill-convert: space3.aco, offset 4: colour 1 is in the colour space 3, none of RGB (0), HSB (1), CMYK (2), Lab (7) and grey (8)" \
    out - -- --to raw space3.aco out
check "an ASE counting more blocks than its bytes can hold is refused at once" 1 \
    "tintmill-convert: huge.ase, offset 8: it counts 4294967295 blocks, more than the file holds" \
    out - -- --to raw huge.ase out
check "6-bit values are read as raw with a warning" 0 \
    "tintmill-convert: warning: six.raw is read as raw, though no value is above 63; if it is a 6-bit VGA palette, use --from vga" \
    out six.raw -- --to raw six.raw out
check "a named format must fit: raw" 1 \
    "tintmill-convert: pal.riff does not look like raw (768 to 772 bytes); it looks like RIFF" \
    out - -- --from raw --to jasc pal.riff out
check "a named format must fit: riff" 1 \
    "tintmill-convert: pal.jasc does not look like RIFF (RIFF at its start and PAL at offset 8); it looks like JASC-PAL" \
    out - -- --from riff --to raw pal.jasc out
check "more than 256 colours are kept" 0 "" out expect/many.jasc -- --to jasc many.gpl out
for to in "raw:a raw" "act:an ACT" "vga:a VGA"; do
    check "more than 256 colours are refused by ${to%%:*}" 1 \
        "tintmill-convert: many.gpl holds 300 colours, more than ${to#*:} file holds (256); $(and_words "$many_holders") hold them all" \
        out - -- --to "${to%%:*}" many.gpl out
done
check "more than 65535 colours" 1 \
    "tintmill-convert: $work/huge.gpl, line 65537: the palette holds more than 65535 colours; at most 65535 can be converted" \
    out - -- --to jasc "$work/huge.gpl" out
check "65535 colours, GIMP to RIFF" 0 "" out "$work/most.riff" -- --to riff "$work/most.gpl" out
check "65535 colours, RIFF to Paint.NET" 0 \
    "tintmill-convert: warning: \"out\" holds 65535 colours; Paint.NET shows the first 96, the other 65439 are written but not shown there" \
    out "$work/most.txt" -- --to txt "$work/most.riff" out

# --- Paint.NET, lists of eight digits, GIMP's alpha ---------------------------------------
check "Paint.NET, CR LF, a name of emoji, a count that disagrees" 0 \
    "tintmill-convert: warning: pdn.txt: its \";Colors:\" line says 3, but it holds 2 colours, which are all read" \
    out expect/two.hex -- --to hex pdn.txt out
check "Paint.NET, LF, six digits" 0 "" out expect/two.hex -- --to hex pdn-lf.txt out
check "raw into Paint.NET" 0 \
    "tintmill-convert: warning: \"pal\" holds 256 colours; Paint.NET shows the first 96, the other 160 are written but not shown there" \
    outdir/pal.txt expect/pal.txt -- --to txt -o outdir pal.raw
check "eight digits, all beginning with FF: AARRGGBB" 0 "" out expect/two.hex -- --to hex argb.hex out
check "eight digits, all ending with FF: RRGGBBAA" 0 "" out expect/two.hex -- --to hex rgba.hex out
check "eight digits, all beginning and ending with FF: said, RRGGBBAA" 0 \
    "tintmill-convert: warning: both.hex: its colours of eight digits may be AARRGGBB or RRGGBBAA, as every one begins and ends with FF; they are read as RRGGBBAA" \
    out expect/both-rgba.hex -- --to hex both.hex out
check "eight digits, named Paint.NET: said, AARRGGBB" 0 \
    "tintmill-convert: warning: both.hex: its colours of eight digits may be AARRGGBB or RRGGBBAA, as every one begins and ends with FF; they are read as AARRGGBB" \
    out expect/both-argb.hex -- --from txt --to hex both.hex out
check "eight digits, neither all beginning nor all ending with FF: said, RRGGBBAA" 0 \
    "tintmill-convert: warning: neither.hex: its colours of eight digits may be AARRGGBB or RRGGBBAA, as neither all begin nor all end with FF; they are read as RRGGBBAA" \
    out expect/neither.hex -- --to hex neither.hex out
check "GIMP with an alpha channel" 0 "" out expect/rgba.hex -- --to hex rgba.gpl out
check "alpha written into a format without it: made opaque, and said once" 0 \
    "tintmill-convert: warning: rgba.gpl has 1 colour that is not opaque; a raw file holds no alpha, so it is written opaque" \
    out expect/two.raw -- --to raw rgba.gpl out
check "a hex list with a title" 0 "" out expect/two.hex -- --to hex titled.hex out
# --- Palette images ------------------------------------------------------------------------
# The image's compressed bytes are the codec's own: each is checked by what reads back, and
# by its header (IHDR: width and height, bit depth 8, colour type 3).
ihdr() { od -An -v -tx1 -j12 -N17 "$1" | tr -d ' \n'; }
check "raw into png, named by its extension" 0 "" -- --to png -o outdir pal.raw
record "a strip of 8-pixel cells" \
    "$([ "$(ihdr outdir/pal.png)" = 4948445200000800000000080803000000 ] || echo " IHDR $(ihdr outdir/pal.png)")"
check "png back to raw, detected" 0 "" out expect/pal.raw -- --to raw "$work/template/written.png" out
check "--cell-size 1" 0 "" -- --to png --cell-size 1 pal.raw out.png
record "a strip of 1-pixel cells" \
    "$([ "$(ihdr out.png)" = 4948445200000100000000010803000000 ] || echo " IHDR $(ihdr out.png)")"
check "--cell-size=64, back to raw" 0 "" -- --to png --cell-size=64 pal.raw out.png
"${program[@]}" --to raw out.png back.raw
record "a strip of 64-pixel cells reads back" \
    "$([ "$(ihdr out.png)" = 4948445200004000000000400803000000 ] || echo " IHDR $(ihdr out.png)")$(cmp -s back.raw expect/pal.raw || echo " back.raw differs")"
for size in 0 65 x 8x ""; do
    check "--cell-size \"$size\"" 2 \
        "usage: the cell size must be a number of pixels from 1 to 64, not \"$size\"" \
        -- --to png --cell-size="$size" pal.raw out.png
done
printf '\211PNG\r\n\032\n\000\000\000\015IHDR\000\000\000\001' >"$work/template/cut.png"
check "a png cut short" 1 \
    "tintmill-convert: cut.png: it ends before its image does; the file is cut short" \
    out - -- --to raw cut.png out
stdin_from=pal.jasc check "standard input, told by content" 0 "" out expect/pal.riff -- --to riff - out
check "standard output" 0 "" -- --to hex pal.raw -
check_output "standard output holds the palette" expect/pal.hex
stdin_from=pal.riff check "standard input to standard output" 0 "" -- --to jasc - -
check_output "standard output holds the palette" expect/pal.jasc
stdin_from=small.jasc check "--verbose with standard output" 0 \
    "standard input (jasc) -> standard output (raw): 2 colours, filled up to 256 with black" \
    -- --verbose --to raw - -
check_output "standard output holds only the palette" expect/small.raw
stdin_from=bad.pal check "standard input's errors name it" 1 \
    'tintmill-convert: standard input, line 4: blue value "x" is not a number' -- --to raw - -
stdin_from="$work/big.bin" check "standard input is bounded" 1 \
    "tintmill-convert: standard input holds more than 16 MiB, more than any palette file" \
    out - -- --to raw - out
check "standard input in a batch" 2 "usage: standard input (-) needs a DEST, not --output-dir" \
    -- --to raw -o outdir pal.raw -

# --- Failures ----------------------------------------------------------------------------
check "text that no format reads" 1 \
    'tintmill-convert: notes.txt looks like text, but like no palette format: it begins "hello"; tintmill-convert --help lists the formats it reads' \
    out - -- --to raw notes.txt out
check "text of a raw palette's size is no raw palette" 1 \
    'tintmill-convert: list768.txt looks like text, but like no palette format: it begins "red 255 0 0"; if it holds 256 colours as bytes all the same, name it with --from raw' \
    out - -- --to jasc list768.txt out
check "text of a raw palette's size, named raw" 0 "" out expect/list768.jasc \
    -- --from raw --to jasc list768.txt out
check "a file of no palette format" 1 \
    'tintmill-convert: junk.bin is no palette file: 6 bytes, beginning "\x00\x01junk"; tintmill-convert --help lists the formats it reads' \
    out - -- --to raw junk.bin out
# What is wrong is said where the bytes tell it: the line of a list, a cut file's whole size,
# and what a file that is no palette is.
check "a hex list with a typo names its line" 1 \
    'tintmill-convert: typo.hex, line 2: "ff00zz" is no colour: "z" is no hex digit' \
    out - -- --to raw typo.hex out
check "a hex list with a typo, named hex, names its line" 1 \
    'tintmill-convert: typo.hex, line 2: "ff00zz" is no colour: "z" is no hex digit' \
    out - -- --from hex --to raw typo.hex out
check "a cut RIFF palette is told a whole one's size" 1 \
    "tintmill-convert: cut.riff is 1000 bytes; a RIFF palette of 256 colours is 1048 bytes" \
    out - -- --to raw cut.riff out
for kind in "photo.jpg:a JPEG picture" "scheme.colors:a KDE colour scheme" \
    "program:a Linux program or library (ELF)"; do
    check "a file that is no palette is said to be ${kind#*:}" 1 \
        "tintmill-convert: ${kind%%:*} is ${kind#*:}, not a palette; tintmill-convert --help lists the formats it reads" \
        out - -- --to raw "${kind%%:*}" out
done
check "a named format says what the file is instead" 1 \
    "tintmill-convert: photo.jpg does not look like GIMP (GIMP Palette at its start); it is a JPEG picture" \
    out - -- --from gpl --to raw photo.jpg out
check "a bad palette keeps the destination" 1 \
    'tintmill-convert: bad.pal, line 4: blue value "x" is not a number' pal.riff expect/pal.riff \
    -- --to riff bad.pal pal.riff
check "missing source" 1 "tintmill-convert: cannot open gone.pal: No such file or directory" \
    out - -- --to raw gone.pal out
check "a batch goes on past a bad file" 1 \
    'tintmill-convert: bad.pal, line 4: blue value "x" is not a number' \
    outdir/one.pal expect/pal.jasc outdir/bad.pal - outdir/two.pal expect/pal.jasc \
    -- --to jasc --output-dir outdir one.raw bad.pal two.riff
if $native && [ "$(id -u)" = 0 ]; then
    as_nobody=1 check "a batch goes on past a bad source and outputs it cannot write" 1 \
        'tintmill-convert: bad.pal, line 4: blue value "x" is not a number
tintmill-convert: cannot write shared/three.pal: it is a folder
tintmill-convert: cannot write shared/ro.pal: permission denied' \
        shared/one.pal expect/pal.jasc shared/bad.pal - shared/two.pal expect/pal.jasc \
        shared/ro.pal old.txt \
        -- --to jasc --output-dir shared one.raw bad.pal two.riff three.raw ro.raw
else
    echo "skipped - a batch past outputs it cannot write: needs root (to run as nobody) and the native program"
fi
check "output onto its own source is refused" 1 \
    "tintmill-convert: pal.raw is its own source; add --in-place to replace it" \
    pal.raw expect/pal.raw -- --to jasc pal.raw pal.raw
check "--in-place replaces the source" 0 "" pal.raw expect/pal.jasc \
    -- --in-place --to jasc pal.raw pal.raw
check "a batch into the sources' own folder is refused file by file" 1 \
    "tintmill-convert: .${sep}own.pal is its own source; add --in-place to replace it" \
    own.pal expect/pal.raw -- --to raw -o . own.pal
if $native; then
    check "output onto its source through a link is refused" 1 \
        "tintmill-convert: pal.raw is its own source; add --in-place to replace it" \
        pal.raw expect/pal.raw -- --to jasc link.pal pal.raw
fi

# A batch writes no output that another of its sources also writes, or that is a source.
check "a source and its output given together are both refused, in this order" 1 \
    "tintmill-convert: pal.raw and kept/pal.pal are not converted: both would be written to kept${sep}pal.pal" \
    kept/pal.pal expect/pal.jasc -- --to riff -o kept pal.raw kept/pal.pal
check "a source and its output given together are both refused, in the other order" 1 \
    "tintmill-convert: kept/pal.pal and pal.raw are not converted: both would be written to kept${sep}pal.pal" \
    kept/pal.pal expect/pal.jasc -- --to riff -o kept kept/pal.pal pal.raw
check "two sources of one name are refused, the rest convert" 1 \
    "tintmill-convert: art/a/pal.pal and art/b/pal.pal are not converted: both would be written to outdir${sep}pal.pal" \
    outdir/pal.pal - outdir/two.pal expect/pal.raw \
    -- --to raw -o outdir art/a/pal.pal two.riff art/b/pal.pal
if $native; then
    check "an output that is another source through a link is refused" 1 \
        "tintmill-convert: pal.jasc is not converted: writing linked${sep}pal.pal would replace the source other/x.riff" \
        other/x.riff expect/pal.riff linked/x.pal expect/pal.raw \
        -- --to raw -o linked pal.jasc other/x.riff
    check "a destination with another name says so and is replaced" 0 \
        "tintmill-convert: warning: hardlinked.jasc had 1 other name (a hard link), which keeps the old palette" \
        hardlinked.jasc expect/pal.raw other-name.jasc expect/pal.jasc \
        -- --to raw pal.raw hardlinked.jasc
fi
# Where a symbolic link in the output folder leads counts, even to a name not there yet.
if $native; then
    check "an output through a link to another output's name is refused with it" 1 \
        "tintmill-convert: one.raw and two.riff are not converted: both would be written to dangling/next/two.pal, where the link dangling/next/one.pal leads" \
        dangling/next/two.pal - -- --to raw -o dangling/next one.raw two.riff
    check "two links to one name not there yet are refused" 1 \
        "tintmill-convert: one.raw and two.riff are not converted: both would be written to dangling/both/gone.pal, where the links dangling/both/one.pal and dangling/both/two.pal lead" \
        dangling/both/gone.pal - -- --to raw -o dangling/both one.raw two.riff
    check "a chain of links and an absolute link to one name are refused" 1 \
        "tintmill-convert: one.raw and two.riff are not converted: both would be written to dangling/chain/../chain/gone.pal, where the links dangling/chain/one.pal and dangling/chain/two.pal lead" \
        dangling/chain/gone.pal - -- --to raw -o dangling/chain one.raw two.riff
    check "a link to a name no other output has is written through" 0 "" \
        dangling/apart/elsewhere.pal expect/pal.raw dangling/apart/two.pal expect/pal.raw \
        -- --to raw -o dangling/apart one.raw two.riff
    check "a link to itself fails alone" 1 \
        "tintmill-convert: cannot write dangling/loop/one.pal: Too many levels of symbolic links" \
        dangling/loop/two.pal expect/pal.raw -- --to raw -o dangling/loop one.raw two.riff
fi

# One source given twice, however it is named, is converted once and said to be given twice.
check "a source given twice is taken once" 0 \
    "tintmill-convert: warning: one.raw is given twice; it is taken once" \
    outdir/one.pal expect/pal.riff -- --to riff -o outdir one.raw one.raw
check "a source given twice under two spellings is taken once" 0 \
    "tintmill-convert: warning: ./art/a/pal.pal is the same file as art/a/pal.pal; it is taken once
tintmill-convert: 2 files: 1 converted, 1 skipped, 0 failed" \
    outdir/pal.pal expect/pal.riff -- --verbose --to riff -o outdir art/a/pal.pal ./art/a/pal.pal
check_stdout "--verbose tells of it once" "art/a/pal.pal (raw) -> outdir${sep}pal.pal (riff)"
check "a source given twice beside another of its name: only the copy is not refused" 1 \
    "tintmill-convert: art/a/pal.pal and art/b/pal.pal are not converted: both would be written to outdir${sep}pal.pal
tintmill-convert: warning: art/a/pal.pal is given twice; it is taken once" \
    outdir/pal.pal - -- --to riff -o outdir art/a/pal.pal art/b/pal.pal art/a/pal.pal
if $native; then
    for other in linked hard; do
        check "a source given again through a $other link is taken once" 0 \
            "tintmill-convert: warning: same/$other/pal.pal is the same file as art/a/pal.pal; it is taken once" \
            outdir/pal.pal expect/pal.riff -- --to riff -o outdir art/a/pal.pal "same/$other/pal.pal"
    done
fi
check "a source that is a folder is said to be one" 1 \
    "tintmill-convert: art/.. is a folder, not a palette file" -- --to raw -o outdir art/..

if $native; then
    check "a missing folder of DEST is named" 1 \
        "tintmill-convert: cannot write gone/x.pal: the folder gone does not exist" \
        gone - -- --to raw pal.raw gone/x.pal
fi
if $native && [ -f /proc/version ]; then
    why="permission denied"
    if [ "$(id -u)" = 0 ]; then
        why="the folder /proc takes no new files, and a destination is only replaced by a new file written beside it"
    fi
    check "/proc/version as DEST says why it cannot be written" 1 \
        "tintmill-convert: cannot write /proc/version: $why" -- --to raw pal.raw /proc/version
fi
if $native && [ "$(id -u)" = 0 ]; then
    as_nobody=1 check "an output folder you cannot enter gives the system's reason" 2 \
        "usage: cannot use the output folder locked/out: Permission denied" \
        -- --to raw -o locked/out pal.raw
else
    echo "skipped - an output folder you cannot enter: needs root (to run as nobody) and the native program"
fi

# --- What it prints ----------------------------------------------------------------------
check "--verbose prints a line a file, and counts them at the end" 0 \
    "tintmill-convert: 2 files: 2 converted, 0 skipped, 0 failed" \
    -- --verbose --to riff -o outdir one.raw pal.jasc
check_stdout "--verbose lines" "one.raw (raw) -> outdir${sep}one.pal (riff)
pal.jasc (jasc) -> outdir${sep}pal.pal (riff)"
check "--verbose says when black fills a palette up" 0 "" out expect/small.raw \
    -- --verbose --to raw small.jasc out
check_stdout "--verbose line of a filled-up palette" \
    "small.jasc (jasc) -> out (raw): 2 colours, filled up to 256 with black"
check "--help" 0 "" -- --help
problems=""
grep -q -- '--output-dir DIR' stdout || problems=" no --output-dir in \"$(cat stdout)\""
record "--help lists the options" "$problems"
check "--version" 0 "" -- --version
check_stdout "--version prints the version" "tintmill-convert $version"

# Names are printed with their control characters quoted, so that none forges a line.
if $native; then
    check "a name with a line end and an escape is quoted" 1 \
        'tintmill-convert: cannot open evil\x0Atintmill-convert: all 3 files converted\x1B[31m.pal: No such file or directory' \
        -- --to raw $'evil\ntintmill-convert: all 3 files converted\e[31m.pal' out
    check "an unknown option with a line end is quoted" 2 'usage: unknown option --x\x0Ay' \
        -- --to raw $'--x\ny' pal.raw out
fi

# Standard output that cannot be written: the batch still converts, and says so at the end.
if $native; then
    stdout_to=full check "--version into a full disk" 1 \
        "tintmill-convert: cannot write to standard output: No space left on device" -- --version
    stdout_to=closed check "--help with standard output closed" 1 \
        "tintmill-convert: cannot write to standard output: Bad file descriptor" -- --help
    stdout_to=full check "--verbose into a full disk converts every file" 1 \
        "tintmill-convert: 2 files: 2 converted, 0 skipped, 0 failed
tintmill-convert: cannot write to standard output: No space left on device" \
        outdir/one.pal expect/pal.jasc outdir/two.pal expect/pal.jasc \
        -- --verbose --to jasc -o outdir one.raw two.riff
    stdout_to=gone check "--verbose into a pipe without a reader converts every file" 1 \
        "tintmill-convert: 3 files: 3 converted, 0 skipped, 0 failed
tintmill-convert: cannot write to standard output: Broken pipe" \
        outdir/one.pal expect/pal.jasc outdir/two.pal expect/pal.jasc outdir/pal.pal expect/pal.jasc \
        -- --verbose --to jasc -o outdir one.raw two.riff pal.jasc
fi

# Started without two of its standard streams (by cron, a daemon, `exec 2>&-`), the program
# writes what it has to say nowhere, never into a palette it opens: every output is the
# reference run's, byte for byte, and the stream left open says what the reference said. A
# batch tells of one chunk of outputs while it writes the next, so it is given many chunks
# (a low limit of open files makes them small) with something to say in each: raw
# palettes, every tenth of them 6-bit, and with failures, a bad palette after each of those.
if $native; then
    mkdir "$work/many"
    for ((i = 0; i < 100; i++)); do
        printf '%03d' "$i"
        if ((i % 10 == 0)); then head -c 765 "$work/template/six.raw"; else head -c 765 "$work/template/pal.raw"; fi
    done | split -b 768 -d -a 3 --additional-suffix=.raw - "$work/many/p"
    for ((i = 0; i < 100; i += 10)); do
        printf 'JASC-PAL\r\n0100\r\n256\r\n1 2 x\r\n' >"$work/many/bad$i.pal"
    done
    for what in warnings failures verbose; do
        args=(--to jasc -o outdir)
        [ "$what" != verbose ] || args+=(-v)
        for ((i = 0; i < 100; i++)); do
            printf -v name '%s/many/p%03d.raw' "$work" "$i"
            args+=("$name")
            [ "$what" != failures ] || ((i % 10)) || args+=("$work/many/bad$i.pal")
        done
        run=(prlimit --nofile=64:64 "${program[@]}" "${args[@]}")
        make_fixtures
        expected_status=0
        [ "$what" != failures ] || expected_status=1
        got=0
        "${run[@]}" >../ref.out 2>../ref.err </dev/null || got=$?
        rm -rf ../ref
        mv outdir ../ref
        problems=""
        [ "$got" = "$expected_status" ] || problems+=" exit status $got, not $expected_status;"
        [ "$(ls ../ref | wc -l)" = 100 ] || problems+=" wrote $(ls ../ref | wc -l) files, not 100;"
        [ "$(grep -c 'warning: .* is read as raw' ../ref.err)" = 10 ] || problems+=" warned \"$(head -3 ../ref.err)\";"
        record "$what with every standard stream, the reference" "$problems"
        for missing in "0 1" "0 2" "1 2"; do
            make_fixtures
            got=0
            case $missing in
            "0 1") "${run[@]}" <&- >&- 2>stderr || got=$? ;;
            "0 2") "${run[@]}" <&- 2>&- >stdout || got=$? ;;
            "1 2") "${run[@]}" >&- 2>&- </dev/null || got=$? ;;
            esac
            status=$expected_status
            cp ../ref.err said
            if [ "$what" = verbose ] && [[ $missing == *1* ]]; then
                # The lines for standard output could not be written, and that is a failure.
                status=1
                echo "tintmill-convert: cannot write to standard output: Bad file descriptor" >>said
            fi
            problems=""
            [ "$got" = "$status" ] || problems+=" exit status $got, not $status;"
            [ "$(ls outdir)" = "$(ls ../ref)" ] || problems+=" not the reference's files;"
            cmp -s <(cd ../ref && cat *) <(cd outdir && cat *) || problems+=" outputs differ:$(
                for name in $(ls ../ref); do cmp -s "../ref/$name" "outdir/$name" || echo -n " $name"; done);"
            [[ $missing == *1* ]] || cmp -s ../ref.out stdout || problems+=" printed \"$(head -3 stdout)\";"
            [[ $missing == *2* ]] || cmp -s said stderr || problems+=" said \"$(head -3 stderr)\";"
            record "$what with standard streams $missing missing" "$problems"
        done
    done
    # Standard input missing is said to be, not read as the null device in its place.
    make_fixtures
    got=0
    "${program[@]}" --to raw - out <&- >stdout 2>stderr || got=$?
    problems=""
    [ "$got" = 1 ] || problems+=" exit status $got, not 1;"
    [ "$(cat stderr)" = "tintmill-convert: cannot read standard input: Bad file descriptor" ] ||
        problems+=" said \"$(cat stderr)\";"
    [ ! -e out ] || problems+=" out exists;"
    record "SOURCE - with standard input missing" "$problems"
fi

# on_terminal ARGUMENTS...: runs the program on a terminal (script(1)) from fresh fixtures;
# sets `status`, and `shown`, what the terminal showed with each CR written as "|".
on_terminal() {
    make_fixtures
    status=0
    script -qec "$(printf '%q ' "${program[@]}" "$@")" /dev/null </dev/null >terminal 2>&1 ||
        status=$?
    shown=$(tr '\r' '|' <terminal)
}

# On a terminal, a batch shows "converted N of M" on one line, clears it at the end, and
# counts what became of its files.
if $native && command -v script >/dev/null; then
    on_terminal --to raw -o outdir pal.jasc bad.pal two.riff
    problems=""
    [ "$status" = 1 ] || problems+=" exit status $status;"
    [[ $shown == *"|converted 1 of 3"* ]] || problems+=" no progress line;"
    [[ $shown == *"|converted 3 of 3|                |"* ]] || problems+=" line not cleared;"
    [[ $shown == *"|                |tintmill-convert: 3 files: 2 converted, 0 skipped, 1 failed"* ]] ||
        problems+=" no summary;"
    [[ $shown == *'blue value "x" is not a number'* ]] || problems+=" no failure line;"
    [ -z "$problems" ] || problems+=" the terminal showed \"$shown\""
    record "progress on a terminal" "$problems"

    # With --verbose, each line for a file starts on a cleared line, never after the count.
    on_terminal -v --to raw -o outdir pal.jasc two.riff one.raw
    problems=""
    [ "$status" = 0 ] || problems+=" exit status $status;"
    [[ $shown == *"|converted 1 of 3|                |two.riff (riff) -> outdir/two.pal (raw)"* ]] ||
        problems+=" progress line not cleared before a verbose line;"
    [[ $shown != *"of 3pal"* ]] || problems+=" a verbose line ran into the progress line;"
    [ -z "$problems" ] || problems+=" the terminal showed \"$shown\""
    record "--verbose on a terminal clears the progress line first" "$problems"

    # A collision is said once, a source given twice is skipped, and the end counts them.
    on_terminal --to raw -o outdir art/a/pal.pal art/b/pal.pal two.riff two.riff
    problems=""
    [ "$status" = 1 ] || problems+=" exit status $status;"
    [ "$(grep -c 'are not converted' terminal)" = 1 ] || problems+=" the collision not said once;"
    [[ $shown == *"tintmill-convert: 4 files: 1 converted, 1 skipped, 2 failed"* ]] ||
        problems+=" no count;"
    [ -z "$problems" ] || problems+=" the terminal showed \"$shown\""
    record "a batch on a terminal says each problem once and counts its files" "$problems"

    # Bytes that are no text are not written to a terminal; text is, and so are the bytes
    # sent elsewhere.
    for to in $listed; do
        on_terminal --to "$to" pal.raw -
        # Text: no control characters but tabs and line ends, as the program's own output shows.
        binary=false
        [ "$(LC_ALL=C tr -d '\t\r\n\040-\176\200-\377' <"$work/template/written.$to" | wc -c)" = 0 ] ||
            binary=true
        problems=""
        if $binary; then
            [ "$status" = 1 ] || problems+=" exit status $status;"
            [[ $shown == "tintmill-convert: a "*" file is not written to a terminal, which would show its bytes as garbage; name a DEST file, or send standard output to one (> palette."*")|" ]] ||
                problems+=" the terminal showed \"$shown\""
        else
            [ "$status" = 0 ] || problems+=" exit status $status;"
            [[ $shown != *"not written to a terminal"* && -n $shown ]] ||
                problems+=" the terminal showed \"$shown\""
        fi
        record "$to to standard output on a terminal ($($binary && echo refused || echo written))" "$problems"
    done
else
    echo "skipped - progress on a terminal: needs the native program and script(1)"
fi

# --- Palette operations: show, dedupe, sort, merge, split ----------------------------------
# A GIMP palette of names and alpha, with a repeat (Paper is Snow) and an unnamed colour, and
# a hex list whose black repeats Ink. L*: Ink 0, Glass 41.7, Zinc 53.6, the green 70.5,
# Snow and Paper 100; hue: the greys Ink, Zinc, Snow, Paper, then Glass (red), the green.
printf 'GIMP Palette\nName: Ops\nChannels: RGBA\n#\n255 255 255 255\tSnow\n  0   0   0 255\tInk\n255 255 255 255\tPaper\n200   0   0 128\tGlass\n 10 200  30 255\n128 128 128 255\tZinc\n' >"$work/template/ops.gpl"
printf '000000\n3366ff\n' >"$work/template/second.hex"
printf 'ffffff\n000000\n' >"$work/template/rev.hex"
cp "$work/template/ops.gpl" "$work/template/p-1.gpl"
printf 'GIMP Palette\n  1   2   3\t\033[31mred\n' >"$work/template/escape.gpl"
# gimp NAME [ROW]...: the GIMP palette the program writes, each ROW "r g b a name".
gimp() {
    local name=$1 row r g b a colour rgba=false
    shift
    for row in "$@"; do [[ $(cut -d ' ' -f 4 <<<"$row") == 255 ]] || rgba=true; done
    printf 'GIMP Palette\nName: %s\nColumns: 16\n' "$name"
    if $rgba; then printf 'Channels: RGBA\n'; fi
    printf '#\n'
    for row in "$@"; do
        read -r r g b a colour <<<"$row"
        if $rgba; then
            printf '%3d %3d %3d %3d\t%s\n' "$r" "$g" "$b" "$a" "$colour"
        else
            printf '%3d %3d %3d\t%s\n' "$r" "$g" "$b" "$colour"
        fi
    done
}
mkdir "$work/template/ops"
cd "$work/template/ops"
gimp Ops "0 0 0 255 Ink" "200 0 0 128 Glass" "128 128 128 255 Zinc" "10 200 30 255 Index 3" \
    "255 255 255 255 Snow" "255 255 255 255 Paper" >lightness.gpl
gimp Ops "0 0 0 255 Ink" "128 128 128 255 Zinc" "255 255 255 255 Snow" "255 255 255 255 Paper" \
    "200 0 0 128 Glass" "10 200 30 255 Index 5" >hue.gpl
gimp Ops "200 0 0 128 Glass" "0 0 0 255 Ink" "255 255 255 255 Paper" "255 255 255 255 Snow" \
    "128 128 128 255 Zinc" "10 200 30 255 Index 5" >name.gpl
gimp Ops "255 255 255 255 Snow" "0 0 0 255 Ink" "200 0 0 128 Glass" "10 200 30 255 Index 3" \
    "128 128 128 255 Zinc" >dedupe.gpl
# Deduplicated before sorted: Snow, the first of the two whites, is kept, not Paper.
gimp Ops "200 0 0 128 Glass" "0 0 0 255 Ink" "255 255 255 255 Snow" "128 128 128 255 Zinc" \
    "10 200 30 255 Index 4" >dedupe-name.gpl
gimp Ops "255 255 255 255 Snow" "0 0 0 255 Ink" "255 255 255 255 Paper" "200 0 0 128 Glass" \
    "10 200 30 255 Index 4" "128 128 128 255 Zinc" "0 0 0 255 Index 6" "51 102 255 255 Index 7" \
    >merged.gpl
gimp Ops "255 255 255 255 Snow" "0 0 0 255 Ink" "200 0 0 128 Glass" "10 200 30 255 Index 3" \
    "128 128 128 255 Zinc" "51 102 255 255 Index 5" >merged-dedupe.gpl
# Merged, deduplicated, sorted, then split: L* of 3366ff is 48.0.
gimp Ops "0 0 0 255 Ink" "200 0 0 128 Glass" "51 102 255 255 Index 2" >sorted-1.gpl
gimp Ops "128 128 128 255 Zinc" "10 200 30 255 Index 1" "255 255 255 255 Snow" >sorted-2.gpl
gimp Ops "255 255 255 255 Snow" "0 0 0 255 Ink" "255 255 255 255 Paper" "200 0 0 128 Glass" \
    >split-1.gpl
gimp Ops "10 200 30 255 Index 0" "128 128 128 255 Zinc" >split-2.gpl
printf '000000ff\nc8000080\n808080ff\n0ac81eff\nffffffff\n' >dedupe-lightness.hex
printf '000000\nffffff\n' >rev.hex
printf '0 #ffffff   Snow\n1 #000000   Ink\n2 #ffffff   Paper\n3 #c8000080 Glass\n4 #0ac81e\n5 #808080   Zinc\n' >list
# The swatches as a terminal gets them: in the colours themselves, and in the nearest of the
# xterm cube (white 231, black 16, c80000 160, 0ac81e 40) and grey ramp (808080 244).
{
    printf '%s\r\n' 'ops.gpl (gpl): 6 colours, "Ops"'
    printf '0 \033[48;2;255;255;255m  \033[0m #ffffff   Snow\r\n'
    printf '1 \033[48;2;0;0;0m  \033[0m #000000   Ink\r\n'
    printf '2 \033[48;2;255;255;255m  \033[0m #ffffff   Paper\r\n'
    printf '3 \033[48;2;200;0;0m  \033[0m #c8000080 Glass\r\n'
    printf '4 \033[48;2;10;200;30m  \033[0m #0ac81e\r\n'
    printf '5 \033[48;2;128;128;128m  \033[0m #808080   Zinc\r\n'
} >truecolor.shown
{
    printf '%s\r\n' 'ops.gpl (gpl): 6 colours, "Ops"'
    printf '\033[48;5;231m  \033[48;5;16m  \033[48;5;231m  \033[48;5;160m  \033[0m\r\n'
    printf '\033[48;5;40m  \033[48;5;244m  \033[0m\r\n'
} >cube.shown
cd "$work"

sorted() { echo "tintmill-convert: warning: ops.gpl: 1 colour equal to an earlier one is dropped"; }
for key in lightness hue name; do
    check "--sort $key keeps each name and alpha with its colour" 0 "" out.gpl "ops/$key.gpl" \
        -- --sort "$key" --to gpl ops.gpl out.gpl
done
check "--dedupe drops the repeat and says so" 0 "$(sorted)" out.gpl ops/dedupe.gpl \
    -- --dedupe --to gpl ops.gpl out.gpl
check "--dedupe before --sort, whatever their order" 0 "$(sorted)" out.gpl ops/dedupe-name.gpl \
    -- --sort name --dedupe --to gpl ops.gpl out.gpl
check "--dedupe and --sort in a batch" 0 "$(sorted)" outdir/ops.hex ops/dedupe-lightness.hex \
    outdir/rev.hex ops/rev.hex -- --sort lightness --dedupe --to hex -o outdir ops.gpl rev.hex
check "--sort and --dedupe from standard input to standard output" 0 \
    "$(sorted)" -- --dedupe --sort lightness --to hex ops.gpl -
check_output "--sort and --dedupe to standard output" ops/dedupe-lightness.hex
check "--merge joins the palettes in order" 0 "" out.gpl ops/merged.gpl \
    -- --merge --to gpl ops.gpl second.hex out.gpl
check "--merge --dedupe drops repeats across the sources" 0 \
    "tintmill-convert: warning: the palette merged from ops.gpl and second.hex: 2 colours equal to earlier ones are dropped" \
    out.gpl ops/merged-dedupe.gpl -- --merge --dedupe --to gpl ops.gpl second.hex out.gpl
check "--merge, --dedupe, --sort and --split, in that order" 0 \
    "tintmill-convert: warning: the palette merged from ops.gpl and second.hex: 2 colours equal to earlier ones are dropped" \
    out-1.gpl ops/sorted-1.gpl out-2.gpl ops/sorted-2.gpl out-3.gpl - out.gpl - \
    -- --split 3 --sort lightness --to gpl --dedupe --merge ops.gpl second.hex out.gpl
check "--split writes pieces named after DEST, the last one shorter" 0 "" \
    ops-1.gpl ops/split-1.gpl ops-2.gpl ops/split-2.gpl ops-3.gpl - \
    -- --split 4 --to gpl ops.gpl ops.gpl
check "--split never replaces its source without --in-place, and writes no piece" 1 \
    "tintmill-convert: p-1.gpl is its own source; add --in-place to replace it" \
    p-1.gpl ops.gpl p-2.gpl - -- --split 4 --to gpl p-1.gpl p.gpl
check "--split with --in-place replaces it" 0 "" p-1.gpl ops/split-1.gpl p-2.gpl ops/split-2.gpl \
    -- --split 4 --in-place --to gpl p-1.gpl p.gpl
check "--merge beyond what the format written holds is refused" 1 \
    "tintmill-convert: the palette merged from many.gpl and ops.gpl holds 306 colours, more than a raw file holds (256); $(and_words "$many_holders") hold them all" \
    out - -- --merge --to raw many.gpl ops.gpl out
check "--merge beyond the most colours is refused" 1 \
    "tintmill-convert: the palette merged from $work/most.gpl and ops.gpl holds more than 65535 colours; at most 65535 can be converted" \
    out - -- --merge --to gpl "$work/most.gpl" ops.gpl out
check "--merge writes nothing when a source cannot be read" 1 \
    "tintmill-convert: bad.pal, line 4: blue value \"x\" is not a number
tintmill-convert: out.gpl is not written: not every SOURCE could be read" \
    out.gpl - -- --merge --to gpl ops.gpl bad.pal out.gpl
check "--split 0" 2 'usage: --split takes the number of colours of each file, from 1 to 65535, not "0"' \
    -- --split 0 --to gpl ops.gpl out.gpl
check "--sort nonsense" 2 'usage: unknown sort key "nonsense" (use lightness, hue or name)' \
    -- --sort nonsense --to gpl ops.gpl out.gpl
check "--merge of one source without DEST" 2 "usage: --merge needs a DEST after its SOURCEs" \
    -- --merge --to gpl ops.gpl
check "--show with --to" 2 "usage: --show prints the palettes and writes no file: it takes no --to" \
    -- --show --to gpl ops.gpl
check "--show with --output-dir" 2 \
    "usage: --show prints the palettes and writes no file: it takes no --output-dir" \
    -- --show -o outdir ops.gpl
check "--split into standard output" 2 \
    "usage: --split writes files named after DEST, not standard output (-)" \
    -- --split 2 --to gpl ops.gpl -
check "--show of standard input twice" 2 "usage: standard input (-) is read only once" \
    -- --show - ops.gpl -
check "--merge into an output folder" 2 "usage: --merge writes to one DEST, not into --output-dir" \
    -- --merge --to gpl -o outdir ops.gpl second.hex

# --show into a file: plain lines, without escapes.
check "--show into a file" 0 "" -- --show ops.gpl
check_stdout "--show prints plain lines" "ops.gpl (gpl): 6 colours, \"Ops\"
$(cat "$work/template/ops/list")"
check "--show --columns" 0 "" -- --show --columns 4 ops.gpl
check_stdout "--show --columns prints the values N to a line" 'ops.gpl (gpl): 6 colours, "Ops"
#ffffff #000000 #ffffff #c8000080
#0ac81e #808080'
check "--show of several sources, deduplicated and sorted" 0 \
    "tintmill-convert: warning: ops.gpl: 1 colour equal to an earlier one is dropped" \
    -- --show --dedupe --sort lightness ops.gpl second.hex
check_stdout "--show of several sources" 'ops.gpl (gpl): 5 colours, "Ops"
0 #000000   Ink
1 #c8000080 Glass
2 #808080   Zinc
3 #0ac81e
4 #ffffff   Snow
second.hex (hex): 2 colours
0 #000000
1 #3366ff'
check "--show --merge shows one palette" 0 "" -- --show --merge --columns 8 second.hex ops.gpl
check_stdout "--show --merge" 'second.hex (hex), ops.gpl (gpl): 8 colours, "Ops"
#000000 #3366ff #ffffff #000000 #ffffff #c8000080 #0ac81e #808080'
check "--show quotes a name's escape" 0 "" -- --show escape.gpl
check_stdout "--show of a name with an escape" 'escape.gpl (gpl): 1 colour
0 #010203 \x1B[31mred'
# A damaged file is said to be as a conversion says it, with the same status.
check "--show of a damaged file" 1 \
    "tintmill-convert: bad.pal, line 4: blue value \"x\" is not a number" -- --show bad.pal
check "--show of a damaged file goes on with the next" 1 \
    "tintmill-convert: bad.pal, line 4: blue value \"x\" is not a number" \
    -- --show bad.pal second.hex
check_stdout "--show after a damaged file" 'second.hex (hex): 2 colours
0 #000000
1 #3366ff'
check "converting the damaged file says the same" 1 \
    "tintmill-convert: bad.pal, line 4: blue value \"x\" is not a number" -- --to gpl bad.pal out.gpl

# --show on a terminal: swatches in 24-bit colour, or of the 256-colour cube, byte for byte;
# NO_COLOR gives the plain lines there too.
if $native && command -v script >/dev/null; then
    for form in "truecolor:ops/list:" "24bit:ops/truecolor.shown:COLORTERM=24bit" \
        "256:ops/cube.shown:COLORTERM=" "NO_COLOR:ops/list:NO_COLOR=1 COLORTERM=truecolor"; do
        IFS=: read -r what expected environment <<<"$form"
        [ "$what" != truecolor ] || environment="COLORTERM=truecolor"
        [ "$what" != truecolor ] || expected=ops/truecolor.shown
        columns=()
        [ "$what" != 256 ] || columns=(--columns 4)
        make_fixtures
        got=0
        env $environment script -qec "$(printf '%q ' "${program[@]}" --show "${columns[@]}" ops.gpl)" \
            /dev/null </dev/null >terminal 2>&1 || got=$?
        problems=""
        [ "$got" = 0 ] || problems+=" exit status $got;"
        if [ "$expected" = ops/list ]; then
            { printf '%s\n' 'ops.gpl (gpl): 6 colours, "Ops"'; cat ops/list; } | sed 's/$/\r/' >expected
        else
            cp "$expected" expected
        fi
        cmp -s terminal expected || problems+=" the terminal got \"$(cat -v terminal)\""
        record "--show on a terminal, $what" "$problems"
    done
else
    echo "skipped - --show on a terminal: needs the native program and script(1)"
fi

# --- Non-ASCII file names, and the palettes other programs wrote ------------------------
check "non-ASCII file names" 0 "" 'Ausgabe-ö.pal' expect/pal.riff \
    -- --to riff 'Palette-ü-ß.pal' 'Ausgabe-ö.pal'

if $have_real; then
    check "real palettes detected and converted" 0 "" \
        outdir/raw768_quake_slade.pal "$real/raw768_quake_slade.pal" \
        outdir/act772_213col_space-invaders-8086.pal expect/act772.raw \
        outdir/riff256_colorpalettecodable_sample.pal expect/riff256.raw \
        outdir/jasc256_crlf_grafx2_db16_programmers-palettes.pal expect/jasc256.raw \
        -- --to raw -o outdir "$real/raw768_quake_slade.pal" \
        "$real/act772_213col_space-invaders-8086.act" \
        "$real/riff256_colorpalettecodable_sample.pal" \
        "$real/jasc256_crlf_grafx2_db16_programmers-palettes.pal"
    check "real Adobe swatches detected and converted" 0 "" \
        outdir/ase64_rgb-global_lospec-resurrect-64_asetoaco.hex expect/ase64.hex \
        outdir/aco6_v1v2-rgb-names-8bim-trailer_photoshop_adobe-color-swatch.hex expect/aco6.hex \
        -- --to hex -o outdir "$real/ase64_rgb-global_lospec-resurrect-64_asetoaco.ase" \
        "$real/aco6_v1v2-rgb-names-8bim-trailer_photoshop_adobe-color-swatch.aco"
else
    echo "skipped - real palettes: TINTMILL_REAL_PALETTES is not a folder here"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
