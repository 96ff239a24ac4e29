#!/usr/bin/env bash
# For developers: builds one test target in a build folder of your own and runs it under
# Wine with a prefix and an X server of that folder (kept between runs, unlike test.sh).
#   BUILD_DIR=build-serial scripts/dev-test.sh serial_tests [--gtest_filter=...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$1"; shift
build="${BUILD_DIR:-$root/build-dev}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
. "$root/scripts/lib/wine-env.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target "$target"
wine_env_export "$build/wineprefix"
export TAVRO_BUILD_DIR="$build" TAVRO_SOURCE_DIR="$root"
# The prefix, its server, the Unix runner of the tests (socat pairs) and the X server stay
# for the next run; their ids are kept in the build folder (scripts/lib/wine-env.sh).
desktop=1
wine_env_prefix && desktop=0
wine_env_runner "$build" "$build/unix-spool"
wine_env_x_ensure "$build" && desktop=0   # a new display needs the prefix's desktop on it
# The desktop process starts on this display with its output away from the caller's pipe.
[ "$desktop" = 1 ] || wine_env_desktop
exe=$(find "$build" -name "$target.exe" -print -quit)
exec wine "$exe" "$@"
