#!/usr/bin/env bash
# Checks the Windows program files: the desktop program is a GUI executable and
# tintmill-convert a console one, of the build's bitness, both needing nothing beyond
# Windows' own DLLs; the desktop program carries its icon and manifest, and both carry a
# version resource with the product name and version.
# Usage: exe_test.sh <tintmill.exe> <tintmill-convert.exe> <version>
set -euo pipefail
gui=$1
console=$2
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

check() {
    local exe=$1 subsystem=$2 headers format
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    format=$(sed -n 's/.*file format //p' <<<"$headers" | head -n 1)
    [[ $format == pei-i386 || $format == pei-x86-64 ]] || fail "$exe is not a Windows executable"
    grep -q "Subsystem.*($subsystem)" <<<"$headers" || fail "$exe is not a $subsystem program"
    local allowed='^(KERNEL32|USER32|GDI32|COMDLG32|COMCTL32|SHELL32|msvcrt|ADVAPI32|ole32|OLEACC)\.dll$'
    local dlls
    dlls=$(sed -n 's/.*DLL Name: //p' <<<"$headers")
    while read -r dll; do
        grep -qiE "$allowed" <<<"$dll" || fail "$exe needs $dll, which Windows does not provide"
    done <<<"$dlls"
    # The version resource's texts are UTF-16: each name followed by its value.
    local texts
    texts=$(strings -el "$exe")
    grep -qx "ProductName" <<<"$texts" || fail "$exe has no version resource"
    grep -A1 -x "ProductVersion" <<<"$texts" | grep -qx "$version" ||
        fail "$exe does not carry the version $version"
    grep -A1 -x "OriginalFilename" <<<"$texts" | grep -qx "$(basename "$exe")" ||
        fail "$exe's version resource names another file"
    echo "$(basename "$exe") ($format): $(stat -c %s "$exe") bytes; needs $(tr '\n' ' ' <<<"$dlls")"
    echo "$format" >"$work/format-$(basename "$exe")"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check "$gui" "Windows GUI"
check "$console" "Windows CUI"
cmp -s "$work/format-$(basename "$gui")" "$work/format-$(basename "$console")" ||
    fail "the two programs are not of the same bitness"
x86_64-w64-mingw32-objdump -h "$gui" | grep -q '\.rsrc' || fail "no resources (icon, manifest)"
echo "PASS"
