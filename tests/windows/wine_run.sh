#!/usr/bin/env bash
# Runs a Windows program of this build under Wine, once a probe program of the same build
# has shown that this machine can run it. When it cannot (a kernel without 32-bit support,
# no Wine), says why and exits with 77, which CTest reports as skipped. Each program is
# started with the loader that can run it (see wine_loader.sh).
# Usage: wine_run.sh <probe.exe> <program.exe> [arguments...]
# TINTMILL_WINE names the loader for every program (default: chosen by bitness).
set -euo pipefail
source "$(dirname "$0")/wine_loader.sh"
probe=$1
shift

bits=$(peBits "$probe") || bits=unknown
loader=$(wineLoader "$probe")
if ! why=$("$loader" "$probe" 2>&1); then
    echo "SKIPPED: this machine cannot run ${bits}-bit Windows programs under Wine" \
        "(the probe said: $(head -n 3 <<<"$why" | tr '\n' ' '))"
    exit 77
fi
# Wine's own diagnostics ("err:winediag:...", seen while another process sets the prefix up)
# are not the program's output, which the tests compare byte for byte.
export WINEDEBUG=${WINEDEBUG:--all}
exec "$(wineLoader "$1")" "$@"
