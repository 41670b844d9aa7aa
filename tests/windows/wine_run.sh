#!/usr/bin/env bash
# Runs a Windows program of this build under Wine, once a probe program of the same build
# has shown that this machine can run it. When it cannot (a kernel without 32-bit support,
# no wine64), says why and exits with 77, which CTest reports as skipped.
# Usage: wine_run.sh <probe.exe> <program.exe> [arguments...]
# TINTMILL_WINE names the loader (default: wine).
set -euo pipefail
probe=$1
shift
loader=${TINTMILL_WINE:-wine}

bits=64
if file -b "$probe" | grep -q 'PE32 executable'; then
    bits=32
fi
if ! why=$("$loader" "$probe" 2>&1); then
    echo "SKIPPED: this machine cannot run ${bits}-bit Windows programs under Wine" \
        "(the probe said: $(head -n 3 <<<"$why" | tr '\n' ' '))"
    exit 77
fi
exec "$loader" "$@"
