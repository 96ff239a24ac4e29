#!/usr/bin/env bash
# For developers: builds one test target in a build folder of your own and runs it under
# Wine with a prefix and an X server of that folder (kept between runs, unlike test.sh).
#   BUILD_DIR=build-serial scripts/dev-test.sh serial_tests [--gtest_filter=...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$1"; shift
build="${BUILD_DIR:-$root/build-dev}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target "$target"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export TAVRO_BUILD_DIR="$build" TAVRO_SOURCE_DIR="$root"
fresh_prefix=0
if [ ! -d "$WINEPREFIX" ]; then
  wineboot -i >/dev/null 2>&1
  timeout 60 wineserver -w || true   # the display-less desktop of wineboot ends with its server
  fresh_prefix=1
fi
# The server keeps its output to itself (it dumps its objects when a pty it holds hangs up).
wineserver -p >/dev/null 2>&1 || true
# A runner for the Unix-side work of the tests (socat pairs), one per build folder.
export TAVRO_UNIX_SPOOL="$build/unix-spool"
if ! { [ -f "$build/unix-runner.pid" ] && kill -0 "$(cat "$build/unix-runner.pid")" 2>/dev/null; }; then
  setsid "$root/scripts/unix-runner.sh" "$TAVRO_UNIX_SPOOL" >/dev/null 2>&1 &
  echo $! > "$build/unix-runner.pid"
fi
# One X server per build folder, on a display number derived from its path.
disp=$(( 140 + $(printf '%s' "$build" | cksum | cut -d' ' -f1) % 100 ))
# A socket left by a server of an earlier session does not count: its lock names no live process.
if ! { [ -f "/tmp/.X$disp-lock" ] && kill -0 "$(tr -d ' ' < "/tmp/.X$disp-lock")" 2>/dev/null; }; then
  rm -f "/tmp/.X11-unix/X$disp" "/tmp/.X$disp-lock"
  setsid Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  sleep 0.5
  fresh_prefix=1   # the desktop of the prefix needs starting on the new display
fi
export DISPLAY=":$disp"
# The desktop process starts on this display with its output away from the caller's pipe.
[ "$fresh_prefix" = 0 ] || wine cmd /c exit </dev/null >/dev/null 2>&1 || true
exe=$(find "$build" -name "$target.exe" -print -quit)
exec wine "$exe" "$@"
