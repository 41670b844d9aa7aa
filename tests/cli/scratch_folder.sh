# Sourced by the test scripts that mount file systems: a scratch folder in `work`, and the
# mount points listed in `mounted`, all unmounted and removed when the script ends.
work=$(mktemp -d)
mounted=()
cleanup() {
    local at
    for at in "${mounted[@]}"; do
        umount "$at" 2>/dev/null || umount -l "$at"
    done
    rm -rf "$work"
}
trap cleanup EXIT
