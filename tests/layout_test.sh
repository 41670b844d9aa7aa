#!/usr/bin/env bash
# The conversion library's rooms and what each may include, as the README's layout section
# states them:
#   include/tintmill/  public headers: only public headers and the standard library
#   (root)             the public headers' implementations: at most 12 source files
#   formats/           one file per format, the table: never os/
#   input/, output/    reading sources, writing outputs: never formats/
#   os/                the system behind os/os_file.h: system headers only in os/<system>/
# and, across the rooms, at most one include that runs from a lower room up.
# Usage: layout_test.sh <convert folder>
set -euo pipefail
cd "$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

sources=$(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
[ -n "$sources" ] || fail "no sources under $1"

# Every quoted or bracketed include of the library's own files, as "file<TAB>included".
includes() { grep -HoE '^#include *[<"][^>"]*[>"]' $sources | sed -E 's/:#include *[<"]([^>"]*)[>"]$/\t\1/'; }

room_of() {
    case $1 in
    include/*) echo public ;;
    formats/*) echo formats ;;
    input/*) echo input ;;
    output/*) echo output ;;
    os/*) echo os ;;
    */*) echo other ;;
    *) echo root ;;
    esac
}

# How low a room lies: a room may include its own and those below it. A public header lies
# with what it offers: the shared words at the bottom, the conversions at the top.
rank() {
    case $1 in
    include/tintmill/output_batch.h) echo 2 ;;
    include/tintmill/formats.h) echo 3 ;;
    include/tintmill/pass.h | include/tintmill/palette.h | include/tintmill/preview.h) echo 4 ;;
    include/*) echo 0 ;;
    os/*) echo 1 ;;
    input/* | output/*) echo 2 ;;
    formats/*) echo 3 ;;
    */*) echo 9 ;;
    *) echo 4 ;;
    esac
}

# System headers: POSIX's and Windows', by name, and the PNG codecs' (libspng, WIC).
system_header='^(unistd|fcntl|dirent|pthread|signal|spawn|poll|termios|pwd|grp|windows|winbase|winnt|winioctl|io|direct|shlobj|aclapi|sddl|spng|wincodec|objbase)\.h$|^(sys|linux)/'

upward=()
while IFS=$'\t' read -r file included; do
    room=$(room_of "$file")
    [ "$room" != other ] || fail "$file lies in no room of the library"
    if [[ $included =~ $system_header ]]; then
        [[ $file == os/posix/* || $file == os/win32/* ]] ||
            fail "$file includes the system header <$included>; only os/<system>/ may"
        continue
    fi
    case $included in
    tintmill/*) target=include/$included ;;
    */*) target=$included ;;
    *.h)
        # A bare name is a header of the root's own, for the root alone.
        [ "$room" = root ] && [ -f "$included" ] ||
            fail "$file includes \"$included\" by its bare name; name it from the library's root"
        target=$included
        ;;
    *) continue ;; # the standard library
    esac
    [ -f "$target" ] || fail "$file includes $included, which is no file of the library"
    into=$(room_of "$target")
    if [ "$room" = public ]; then
        [ "$into" = public ] || fail "the public header $file includes $included"
        continue
    fi
    [ "$room" != formats ] || [ "$into" != os ] || fail "the format file $file includes $included"
    if [ "$room" = input ] || [ "$room" = output ]; then
        [ "$into" != formats ] || fail "$file includes $included from formats/"
    fi
    if (($(rank "$target") > $(rank "$file"))); then
        upward+=("$file -> $included")
    fi
done < <(includes)

root_sources=$(find . -maxdepth 1 -name '*.cpp' | wc -l)
((root_sources <= 12)) || fail "the library's root holds $root_sources source files; at most 12"

((${#upward[@]} <= 1)) || fail "${#upward[@]} includes run from a lower room up:
$(printf '  %s\n' "${upward[@]}")"

echo "PASS: $(wc -l <<<"$sources") files in their rooms, ${#upward[@]} include running up"
