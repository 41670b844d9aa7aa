#!/usr/bin/env bash
# The winget manifests of the 64-bit setup program, read as YAML: three files of one
# package and version, which must be this build's version and release date; the installer
# is the setup of that version, of the kind nullsoft, silent with /S, and winget finds it in
# "Apps" by the name, publisher and key the setup writes there. Then the release script on
# a copy: it fills in the address and the SHA-256 of a setup, and changes nothing else; it
# refuses a setup of another version or bitness, and an address that is not https or names
# another file.
# Skipped (77) without yq, which reads YAML.
# Usage: winget_test.sh <manifest folder> <version> <release date> <setup file name>
#                       <name in Apps> <publisher> <uninstall key> <LICENSE>
set -euo pipefail
manifests=$(realpath "$1")
version=$2
date=$3
setupName=$4
displayName=$5
publisher=$6
key=$7
license=$8
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v yq >/dev/null; then
    echo "SKIPPED: yq, which reads the manifests, is missing (.ci/install-deps windows installs it)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

id=Tintmill.Tintmill
versionFile=$manifests/$id.yaml
installerFile=$manifests/$id.installer.yaml
localeFile=$manifests/$id.locale.en-US.yaml
# One value of a manifest, as YAML reads it ("null" when it is not there). yq starts slowly:
# it reads each file once, into JSON, which jq answers from.
field() {
    local json="$work/json/${1//\//_}"
    if [ ! -f "$json" ]; then
        mkdir -p "$work/json"
        yq . "$1" >"$json"
    fi
    jq -r "$2" "$json"
}
expect() {
    local actual
    actual=$(field "$1" "$2")
    [ "$actual" = "$3" ] || fail "$(basename "$1"): $2 is \"$actual\", not \"$3\""
}

for file in "$versionFile" "$installerFile" "$localeFile"; do
    expect "$file" .PackageIdentifier "$id"
    expect "$file" .PackageVersion "$version"
    expect "$file" .ManifestVersion "$(field "$versionFile" .ManifestVersion)"
    head -n 1 "$file" | grep -qF "winget-manifest.$(field "$file" .ManifestType).$(field "$file" .ManifestVersion).schema.json" ||
        fail "$(basename "$file") names another schema than its type and version"
done
[ -z "$(ls "$manifests"/*.yaml | grep -vxF -e "$versionFile" -e "$installerFile" -e "$localeFile")" ] ||
    fail "other manifests in $manifests: $(ls "$manifests")"
expect "$versionFile" .ManifestType version
expect "$versionFile" .DefaultLocale en-US
expect "$localeFile" .ManifestType defaultLocale
expect "$localeFile" .PackageLocale "$(field "$versionFile" .DefaultLocale)"

expect "$installerFile" .ManifestType installer
expect "$installerFile" .InstallerType nullsoft
expect "$installerFile" .Scope machine
expect "$installerFile" .InstallerSwitches.Silent /S
expect "$installerFile" .InstallerSwitches.SilentWithProgress /S
expect "$installerFile" .UpgradeBehavior install
expect "$installerFile" .ReleaseDate "$date"
expect "$installerFile" '.AppsAndFeaturesEntries | length' 1
expect "$installerFile" '.AppsAndFeaturesEntries[0].DisplayName' "$displayName"
expect "$installerFile" '.AppsAndFeaturesEntries[0].Publisher' "$publisher"
expect "$installerFile" '.AppsAndFeaturesEntries[0].ProductCode' "$key"
expect "$installerFile" '.Installers | length' 1
expect "$installerFile" '.Installers[0].Architecture' x64
url=$(field "$installerFile" '.Installers[0].InstallerUrl')
[[ $url == https://*/"$setupName" ]] || fail "the installer's address $url does not name $setupName"
[[ $(field "$installerFile" '.Installers[0].InstallerSha256') =~ ^[0-9A-F]{64}$ ]] ||
    fail "the installer's SHA-256 is not 64 hexadecimal digits"

expect "$localeFile" .Publisher "$publisher"
expect "$localeFile" .PackageName "$displayName"
expect "$localeFile" .License "$(head -n 1 "$license" | sed 's/ License$//')"
expect "$localeFile" .Copyright "$(grep -m 1 '^Copyright' "$license")"
[ -n "$(field "$localeFile" '.ShortDescription // ""')" ] || fail "no ShortDescription"

# The release script, on a copy, with a stand-in setup: a 64-bit program's header.
release=$manifests/release.sh
fakeSetup() {
    local magic='\013\002'
    [ "$2" = 64 ] || magic='\013\001'
    mkdir -p "$(dirname "$1")"
    { printf 'MZ'; head -c 58 /dev/zero; printf '\100\000\000\000PE\000\000'; head -c 20 /dev/zero
      printf "$magic"; head -c 4096 /dev/urandom; } >"$1"
}
cp -r "$manifests" "$work/copy"
fakeSetup "$work/$setupName" 64
newUrl="https://downloads.example.org/tintmill/v$version/$setupName"
bash "$release" "$work/$setupName" "$newUrl" "$work/copy" >/dev/null
expect "$work/copy/$id.installer.yaml" '.Installers[0].InstallerUrl' "$newUrl"
expect "$work/copy/$id.installer.yaml" '.Installers[0].InstallerSha256' \
    "$(sha256sum "$work/$setupName" | cut -d ' ' -f 1 | tr a-f A-F)"
for file in "$id.yaml" "$id.installer.yaml" "$id.locale.en-US.yaml"; do
    diff <(grep -Ev '^    Installer(Url|Sha256): ' "$manifests/$file") \
        <(grep -Ev '^    Installer(Url|Sha256): ' "$work/copy/$file") >&2 ||
        fail "the release script changed more than the address and the SHA-256 in $file"
done

# What it refuses, leaving the manifests as they were.
cp -r "$work/copy" "$work/before"
fakeSetup "$work/other/tintmill-0.0.1-win64-setup.exe" 64
fakeSetup "$work/32/$setupName" 32
refused=(
    "$work/other/tintmill-0.0.1-win64-setup.exe|https://example.org/$setupName"
    "$work/32/$setupName|https://example.org/$setupName"
    "$work/$setupName|http://example.org/$setupName"
    "$work/$setupName|https://example.org/tintmill-$version-win32-setup.exe"
    "$work/$setupName|https://example.org/a&b/$setupName"
)
for case in "${refused[@]}"; do
    status=0
    bash "$release" "${case%%|*}" "${case#*|}" "$work/copy" >/dev/null 2>&1 || status=$?
    [ "$status" != 0 ] || fail "the release script took ${case%%|*} at ${case#*|}"
    diff -r "$work/before" "$work/copy" >/dev/null || fail "a refused release changed the manifests"
done
echo "PASS: $id $version, $setupName"
