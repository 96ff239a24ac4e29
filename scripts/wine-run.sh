#!/usr/bin/env bash
# Runs a Windows program under Wine in the test run's private prefix.
# CTest uses this as CMAKE_CROSSCOMPILING_EMULATOR; scripts/test.sh creates the prefix.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${WINEPREFIX:=${TAVRO_WINEPREFIX:-$here/../build/wineprefix}}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
exec wine "$@"
