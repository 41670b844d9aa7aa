#!/usr/bin/env bash
# The Windows setup program under Wine, in a fresh prefix, used as people and winget use it,
# silently (/S) with no display, so that a question would hang it:
#   1. an older version (packed from this build with a lower version and a file of its own)
#      installed with tintmill-convert put on the user's PATH (/ADDTOPATH), then this one
#      over it: the older one is gone, its file too, and the PATH still has the programs;
#   2. what is installed: exactly the programs, the licence, the read-me and the uninstaller,
#      the Start menu entry "Tintmill" for the desktop program, and the entry in "Apps":
#      name, version, publisher, icon, size, uninstaller;
#   3. both programs run from there: tintmill-convert --version by its name, from the PATH,
#      and the desktop program from its Start menu entry, up to its first dialog, cancelled;
#   4. the uninstaller, as "Apps" names it for a silent uninstall: no file, entry or key of
#      it is left, and the user's PATH is what it was, byte for byte;
#   5. the PATH option on other PATHs: none at all, and one too long for the setup to
#      change, which both setup and uninstaller leave as it is.
# Skipped (77) where this machine cannot run the build's programs.
# Usage: setup_test.sh <probe.exe> <build dir> <folder of the setup> <version> <setup file name>
set -euo pipefail
# A command that fails without a word (Wine's tools often do) is named, with its line.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
probe=$(realpath "$1")
build=$(realpath "$2")
setup=$(realpath "$3/$5")
version=$4
here=$(dirname "$(realpath "$0")")
source "$here/wine_loader.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
startWineSession "$probe" "$probe"
"$server" -w
cd "$work"
[ -f "$setup" ] || fail "no setup program $setup"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tintmill'
# A value of a registry key, as reg prints it: "<type> <data>", or nothing.
regValue() {
    "$loader" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 \{4\}\(REG_[A-Z_]*\) \{4\}\(.*\)$/\1 \2/p"
}
# Runs a setup or uninstaller silently; a question or a message box would wait for a click.
runSilently() {
    local status=0 what
    what="$(basename "$1") ${*:2}"
    timeout 300 "$loader" "$@" || status=$?
    [ "$status" != 124 ] || fail "$what did not end: it waits for an answer"
    [ "$status" = 0 ] || fail "$what ended with status $status"
    # An uninstaller leaves its work to a copy of itself, which Wine's server outlives.
    timeout 120 "$server" -w
}
windowsPath() { "$loader" cmd /c echo "$1" | tr -d '\r'; }
unixPath() { "$loader" winepath -u "$1" | tr -d '\r'; }
# The files of the prefix's drive C, but Windows' own and the temporary folders.
driveC() {
    (
        cd "$WINEPREFIX/drive_c" || exit 1
        find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -print | sort
    )
}

programFiles=$(windowsPath '%ProgramFiles%')
entry="$(windowsPath '%ProgramData%')\Microsoft\Windows\Start Menu\Programs\Tintmill.lnk"
menu=$(dirname "$(unixPath "$entry")")
folder="$programFiles\\Tintmill"
driveC >before.txt

echo "1. an older version, then this one over it"
userPath='C:\Tools;%USERPROFILE%\bin'
"$loader" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$userPath" /f >/dev/null
printf 'file(WRITE "${CMAKE_INSTALL_PREFIX}/older-only.txt" "only in the older version\\n")\n' \
    >older-only.cmake
cpack --config "$build/CPackConfig.cmake" -G NSIS -B older -D CPACK_PACKAGE_VERSION=0.0.1 \
    -D CPACK_PACKAGE_VERSION_MAJOR=0 -D CPACK_PACKAGE_VERSION_MINOR=0 \
    -D CPACK_PACKAGE_VERSION_PATCH=1 -D CPACK_INSTALL_SCRIPTS="$PWD/older-only.cmake" >/dev/null
older=$(echo older/*-setup.exe)
[[ $older == */tintmill-0.0.1-*-setup.exe ]] || fail "the older setup was not made: $older"
started=$(date +%s%N)
runSilently "$older" /S /ADDTOPATH
echo "older version installed in $((($(date +%s%N) - started) / 1000000)) ms"
[ "$(regValue "$key" DisplayVersion)" = "REG_SZ 0.0.1" ] || fail "the older version is not installed"
installed=$(unixPath "$folder")
[ -f "$installed/older-only.txt" ] || fail "the older version's own file is not installed"
[ "$(regValue 'HKCU\Environment' Path)" = "REG_EXPAND_SZ $userPath;$folder" ] ||
    fail "/ADDTOPATH made the user's PATH: $(regValue 'HKCU\Environment' Path)"

started=$(date +%s%N)
runSilently "$setup" /S
echo "installed over it in $((($(date +%s%N) - started) / 1000000)) ms"
[ ! -e "$installed/older-only.txt" ] || fail "the older version's file is still there"

echo "2. what is installed"
files=$(cd "$installed" && find . -mindepth 1 -printf '%P\n' | sort)
[ "$files" = "LICENSE
README.txt
Uninstall.exe
tintmill-convert.exe
tintmill.exe" ] || fail "installed in $folder:
$files"
[ -f "$menu/Tintmill.lnk" ] || fail "no Start menu entry Tintmill.lnk in $menu: $(ls "$menu")"
# A shortcut holds its target's path as text.
grep -qaF "$folder\\tintmill.exe" "$menu/Tintmill.lnk" ||
    fail "the Start menu entry does not start $folder\\tintmill.exe"
expected=(
    "DisplayName=REG_SZ Tintmill"
    "DisplayVersion=REG_SZ $version"
    "Publisher=REG_SZ Tintmill"
    "DisplayIcon=REG_SZ $folder\\tintmill.exe"
    "InstallLocation=REG_SZ $folder"
    "UninstallString=REG_SZ \"$folder\\Uninstall.exe\""
    "QuietUninstallString=REG_SZ \"$folder\\Uninstall.exe\" /S"
    "NoModify=REG_DWORD 0x1"
    "NoRepair=REG_DWORD 0x1"
)
for value in "${expected[@]}"; do
    actual=$(regValue "$key" "${value%%=*}")
    [ "$actual" = "${value#*=}" ] || fail "in \"Apps\", ${value%%=*} is \"$actual\", not \"${value#*=}\""
done
# In kilobytes; each file counts in whole kilobytes.
size=$(($(regValue "$key" EstimatedSize | sed 's/^REG_DWORD //')))
bytes=$(cd "$installed" && cat -- * | wc -c)
((size * 1024 >= bytes && size * 1024 < bytes + 5 * 1024)) ||
    fail "the size in \"Apps\" is $size KB, for $bytes bytes installed"
echo "in \"Apps\": $size KB; installed: $bytes bytes"
[ "$(regValue 'HKCU\Environment' Path)" = "REG_EXPAND_SZ $userPath;$folder" ] ||
    fail "the upgrade did not keep tintmill-convert on the PATH: $(regValue 'HKCU\Environment' Path)"

echo "3. both programs run from there"
"$server" -w
# A new session reads the PATH from the registry, as a new login does.
[ "$("$loader" cmd /c tintmill-convert --version | tr -d '\r')" = "tintmill-convert $version" ] ||
    fail "tintmill-convert --version from the PATH did not answer with its version"
[ "$("$loader" "$installed/tintmill-convert.exe" --version | tr -d '\r')" = "tintmill-convert $version" ] ||
    fail "the installed tintmill-convert.exe --version did not answer with its version"
# Wine's desktop process, started without a display by the commands above, must end first.
"$server" -w
export TINTMILL_LOADER="$loader" TINTMILL_SERVER="$server" TINTMILL_ENTRY="$entry"
onDisplay 1024x768 none '
    source=Choose\ source\ palette\ filename\ \&\ type
    # As from the Start menu: the shell opens the entry, which starts the program.
    "$TINTMILL_LOADER" start "$TINTMILL_ENTRY"
    dialog=$(focused "^$source\$") || dialog=
    if [ -z "$dialog" ]; then
        shown=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr "\n" ",") || true
        echo "FAIL: the Start menu entry did not show the program'\''s first dialog (shown: $shown)" >&2
        exit 1
    fi
    sleep 0.5
    xdotool key Escape
    # Cancelled, the program ends, and Wine with it: nothing else runs in this prefix.
    timeout 60 "$TINTMILL_SERVER" -w || { echo "FAIL: the program did not end" >&2; exit 1; }
'
echo "the desktop program started from the Start menu entry and ended"

echo "4. the uninstaller"
quiet=$(regValue "$key" QuietUninstallString | sed 's/^REG_SZ //')
uninstaller=$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"$quiet")
started=$(date +%s%N)
runSilently "$uninstaller" /S
echo "uninstalled in $((($(date +%s%N) - started) / 1000000)) ms"
[ ! -e "$installed" ] || fail "left in $folder: $(ls -A "$installed")"
[ ! -e "$menu/Tintmill.lnk" ] || fail "the Start menu entry is still there"
! "$loader" reg query "$key" >/dev/null 2>&1 || fail "the entry in \"Apps\" is still there"
[ "$(regValue 'HKCU\Environment' Path)" = "REG_EXPAND_SZ $userPath" ] ||
    fail "the user's PATH is not what it was: $(regValue 'HKCU\Environment' Path)"
driveC >after.txt
diff before.txt after.txt >&2 || fail "the files of drive C are not what they were before"

echo "5. the PATH option on other PATHs"
long=$(printf 'C:\\Tools\\%04d;' $(seq 1 100))
for before in "" "$long"; do
    if [ -z "$before" ]; then
        "$loader" reg delete 'HKCU\Environment' /v Path /f >/dev/null
        after="REG_EXPAND_SZ $folder"
    else
        "$loader" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$before" /f >/dev/null
        after="REG_EXPAND_SZ $before"
    fi
    runSilently "$setup" /S /ADDTOPATH
    [ "$(regValue 'HKCU\Environment' Path)" = "$after" ] ||
        fail "with a PATH of ${#before} characters, the setup made it: $(regValue 'HKCU\Environment' Path)"
    [ -f "$installed/tintmill-convert.exe" ] || fail "with a PATH of ${#before} characters, nothing was installed"
    runSilently "$installed/Uninstall.exe" /S
    [ "$(regValue 'HKCU\Environment' Path)" = "${before:+REG_EXPAND_SZ $before}" ] ||
        fail "with a PATH of ${#before} characters, uninstalling left: $(regValue 'HKCU\Environment' Path)"
    [ ! -e "$installed" ] || fail "with a PATH of ${#before} characters, $folder was left"
done
echo "PASS"
