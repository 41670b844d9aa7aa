#!/usr/bin/env bash
# Checks the Windows program file: a 32-bit GUI executable that needs nothing beyond
# Windows' own DLLs and carries its icon. Usage: exe_test.sh <tintmill.exe>
set -euo pipefail
exe=$1
headers=$(i686-w64-mingw32-objdump -p "$exe")

fail() { echo "FAIL: $*" >&2; exit 1; }
grep -q 'file format pei-i386' <<<"$headers" || fail "not a 32-bit Windows executable"
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a GUI program"

allowed='^(KERNEL32|USER32|GDI32|COMDLG32|msvcrt|ADVAPI32)\.dll$'
while read -r dll; do
    grep -qiE "$allowed" <<<"$dll" || fail "needs $dll, which Windows does not provide"
done < <(sed -n 's/.*DLL Name: //p' <<<"$headers")

i686-w64-mingw32-objdump -h "$exe" | grep -q '\.rsrc' || fail "no resources (icon, manifest)"
echo "tintmill.exe: $(stat -c %s "$exe") bytes; needs $(sed -n 's/.*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
echo "PASS"
