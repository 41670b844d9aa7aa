#!/usr/bin/env bash
# The conversion library's rooms and what each may include, as the README's layout section
# states them:
#   include/tintmill/  public headers: only public headers and the standard library
#   (root)             the public headers' implementations: at most 12 source files
#   formats/           one file per format, the table: never os/
#   input/, output/    reading sources, writing outputs: never formats/
#   os/                the system behind os/os_file.h: system headers only in os/<system>/
# with each room including only its own and those below it (os, then input/ and output/,
# then formats/, then the root); and no include that runs back up: each public header with
# its implementation stands on a floor that the includes themselves make, above everything
# it includes.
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

# How low a room lies: a room includes only its own and those below it.
rank() {
    case $1 in
    os) echo 1 ;;
    input | output) echo 2 ;;
    formats) echo 3 ;;
    *) echo 4 ;;
    esac
}

# The rank of a file's room, for a file below the root; 0 for the root's and public headers.
room_rank() {
    case $(room_of "$1") in
    root | public) echo 0 ;;
    *) rank "$(room_of "$1")" ;;
    esac
}

# The nodes of the floors: each public header together with the files that implement it (a
# source file whose first include is that header), and each other header with its source
# file of the same name.
declare -A implements
while IFS=$'\t' read -r file included; do
    [[ $file == *.cpp && -z ${implements[$file]+set} ]] || continue
    implements[$file]=$included
done < <(grep -HoE '^#include *"[^"]*"' $sources | sed -E 's/:#include *"([^"]*)"$/\t\1/')
node_of() {
    local first=${implements[$1]:-}
    if [[ $1 == include/* ]]; then
        echo "${1#include/}"
    elif [[ $first == tintmill/* ]]; then
        echo "$first"
    else
        echo "${1%.*}.h"
    fi
}

# System headers: POSIX's and Windows', by name, the PNG codecs' (libspng, WIC) and the XML
# parsers' (expat, XmlLite).
system_header='^(unistd|fcntl|dirent|pthread|signal|spawn|poll|termios|pwd|grp|windows|winbase|winnt|winioctl|io|direct|shlobj|aclapi|sddl|spng|wincodec|objbase|expat|xmllite)\.h$|^(sys|linux)/'

# The libraries of both systems alike (zlib, nlohmann-json), which only the formats include;
# and zlib's checksum, which input/ also takes to walk a PNG file's chunks.
format_library='^(zlib\.h|nlohmann/)'

edges=()
while IFS=$'\t' read -r file included; do
    room=$(room_of "$file")
    [ "$room" != other ] || fail "$file lies in no room of the library"
    if [[ $included =~ $format_library ]]; then
        [ "$room" = formats ] || { [ "$room" = input ] && [ "$included" = zlib.h ]; } ||
            fail "$file includes <$included>; only formats/ may (and input/, zlib's)"
        continue
    fi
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
        edges+=("edge $(node_of "$file") $(node_of "$target") 0 $into $file -> $included")
        continue
    fi
    [ "$room" != formats ] || [ "$into" != os ] || fail "the format file $file includes $included"
    if [ "$room" = input ] || [ "$room" = output ]; then
        [ "$into" != formats ] || fail "$file includes $included from formats/"
    fi
    [ "$into" = public ] || (($(rank "$into") <= $(rank "$room"))) ||
        fail "$file includes $included, from a room above its own"
    edges+=("edge $(node_of "$file") $(node_of "$target") $(room_rank "$file") $into $file -> $included")
done < <(includes)

root_sources=$(find . -maxdepth 1 -name '*.cpp' | wc -l)
((root_sources <= 12)) || fail "the library's root holds $root_sources source files; at most 12"

# Each node's floor is the longest chain of nodes below it; an include whose target reaches
# back to the including node closes a loop, and so runs back up.
members=()
for file in $sources; do
    members+=("member $(node_of "$file") $(room_rank "$file")")
done
# A public header lies as high as the highest room its implementation reaches (a room's
# header that includes nothing of the library lies on the ground floor, whatever its room):
# one that includes the desktop pass's header lies above formats/, and no room below may
# include it.
report=$(printf '%s\n' "${members[@]}" "${edges[@]}" | awk '
    $1 == "member" { nodes[$2]; if ($3 > own[$2]) own[$2] = $3; next }
    { from = $2; to = $3; fromRank = $4; into = $5; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, "")
      nodes[from]; nodes[to]
      edge[++n] = from SUBSEP to; text[n] = $0; rankOf[n] = fromRank; public[n] = into == "public"
      if (from != to) { reach[from, to] = 1; out[from] = 1 } }
    END {
        for (k in nodes) for (i in nodes) if ((i, k) in reach) for (j in nodes) if ((k, j) in reach) reach[i, j] = 1
        for (i in nodes) { high[i] = own[i]; for (j in nodes) if ((i, j) in reach && (j in out) && own[j] > high[i]) high[i] = own[j] }
        for (e = 1; e <= n; ++e) {
            split(edge[e], ft, SUBSEP)
            if ((ft[1] != ft[2] && (ft[2], ft[1]) in reach) || (public[e] && rankOf[e] > 0 && high[ft[2]] > rankOf[e])) { print "up " text[e]; back[e] = 1 }
        }
        for (i in nodes) floor[i] = 0
        do { changed = 0
             for (e = 1; e <= n; ++e) if (!(e in back)) { split(edge[e], ft, SUBSEP)
                 if (ft[1] != ft[2] && floor[ft[1]] < floor[ft[2]] + 1 && floor[ft[2]] + 1 <= length(nodes)) { floor[ft[1]] = floor[ft[2]] + 1; changed = 1 } }
        } while (changed)
        top = 0; for (i in nodes) if (floor[i] > top) top = floor[i]
        print "floors " top + 1
    }')
upward=$(sed -n 's/^up //p' <<<"$report")
floors=$(sed -n 's/^floors //p' <<<"$report")
[ -z "$upward" ] || fail "includes run back up (closing a loop of floors, or lifting a public header above a room that includes it):
$(sed 's/^/  /' <<<"$upward")"

echo "PASS: $(wc -l <<<"$sources") files in their rooms on $floors floors, no include running back up"
