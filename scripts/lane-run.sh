#!/usr/bin/env bash
# Runs a Unix command (a test script that calls Wine itself) in the lane that CTest gave the
# test, as scripts/wine-run.sh does for Windows programs:  lane-run.sh COMMAND [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib/wine-env.sh"
wine_env_lane_enter
exec "$@"
