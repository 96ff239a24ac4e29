#!/usr/bin/env bash
# Runs a Windows program under Wine in the test run's private prefix.
# CTest uses this as CMAKE_CROSSCOMPILING_EMULATOR; scripts/test.sh creates the prefixes. A test
# that CTest gave a lane (scripts/lib/wine-env.sh) runs in that lane's prefix, X server and
# Unix runner; otherwise in $WINEPREFIX as the caller set it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib/wine-env.sh"
wine_env_lane_enter
if [ -n "${TAVRO_LANES:-}" ] && [ -z "${CTEST_RESOURCE_GROUP_0_LANES:-}" ]; then
  echo "wine-run.sh: this test was given no lane (RESOURCE_GROUPS lanes:1, tests/CMakeLists.txt)" >&2
  exit 1
fi
wine_env_export "${WINEPREFIX:-${TAVRO_WINEPREFIX:-$here/../build/wineprefix}}"
exec wine "$@"
