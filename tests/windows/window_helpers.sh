# Finding the Windows program's windows on the X display, for the scripts that drive it
# under Wine; sourced inside their Xvfb sessions. Wine makes and drops windows as dialogs
# open, so a window found may be gone a moment later: each waits and retries, up to a minute.

# activate TITLE: brings the first shown window whose title matches to the front and prints
# its id; fails, saying so, when none appears.
activate() {
    local deadline=$((SECONDS + 60)) window
    while ((SECONDS < deadline)); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        if [ -n "$window" ] && timeout 10 xdotool windowactivate --sync "$window" 2>/dev/null; then
            sleep 0.5
            echo "$window"
            return 0
        fi
        sleep 0.3
    done
    echo "FAIL: no window \"$1\" appeared" >&2
    return 1
}

# focused TITLE: gives the keyboard to the first shown window whose title matches and prints
# its id; prints nothing and fails when none appears, for the caller to say what is missing.
focused() {
    local deadline=$((SECONDS + 60)) window
    while ((SECONDS < deadline)); do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        if [ -n "$window" ] && timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null; then
            echo "$window"
            return 0
        fi
        sleep 0.3
    done
    return 1
}
