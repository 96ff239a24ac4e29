#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test under Wine. Independent suites
# run side by side, each in a lane of its own: a fresh private Wine prefix with its own
# wineserver, X server and Unix runner (scripts/lib/wine-env.sh), so that no suite sees another's
# COM ports, device nodes or windows. Ends with CTest's summary; exits non-zero on any failure.
#   TAVRO_TEST_LANES=n   suites side by side (default: one per core, at most 4)
#   CTEST_ARGS=...       further CTest options, e.g. CTEST_ARGS="-R serial"
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
. "$root/scripts/lib/wine-env.sh"

"$root/scripts/setup.sh" || exit 1
BUILD_DIR="$build" "$root/scripts/build.sh" || exit 1
# The fuzz targets too (the CTest test fuzz_short runs them from this folder): compiled beside the
# suites they would load every core while those run against the line's timing.
FUZZ_BUILD_ONLY=1 FUZZ_BUILD_DIR="$build/fuzz" bash "$root/scripts/fuzz.sh" || exit 1

# Four lanes already end with the longest suite (the soak runs); more would only load the
# machine beside the suites that keep to a line's timing.
lanes="${TAVRO_TEST_LANES:-$(nproc)}"
[ "${TAVRO_TEST_LANES:-}" ] || [ "$lanes" -le 4 ] || lanes=4
[ "$lanes" -ge 1 ] 2>/dev/null || { echo "TAVRO_TEST_LANES must be a number of at least 1" >&2; exit 1; }

export TAVRO_BUILD_DIR="$build"
export TAVRO_SOURCE_DIR="$root"
export TAVRO_LANES="$build/lanes"
trap 'wine_env_lanes_down "$TAVRO_LANES"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# What the single prefix of earlier runs, or scripts/dev-test.sh in this build folder, left: its
# server, Unix runner and X server are ended before their folders go.
if [ -d "$build/wineprefix" ]; then
  (wine_env_export "$build/wineprefix"; export TAVRO_UNIX_SPOOL="$build/unix-spool"; wine_env_stop "$build")
fi
rm -rf "$build/wineprefix" "$build/unix-spool"
echo "Preparing $lanes test lanes (a fresh Wine prefix and X server each) in $TAVRO_LANES"
wine_env_lanes_up "$TAVRO_LANES" "$lanes" || exit 1

# One more job than lanes: the tests that need no Wine (fuzz, layer and import checks) take none.
# CTest finds the lanes through TAVRO_LANES (cmake/TestLanes.cmake).
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j "$((lanes + 1))" ${CTEST_ARGS:-}
