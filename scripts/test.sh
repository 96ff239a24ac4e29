#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test under Wine, with a fresh
# private Wine prefix and a private X server for the tests that open windows.
# Ends with CTest's summary; exits non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export TAVRO_BUILD_DIR="$build"
export TAVRO_SOURCE_DIR="$root"

xvfb_pid=""
runner_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$runner_pid" ] && kill "$runner_pid" 2>/dev/null || true
  pkill -f "socat.*${WINEPREFIX}" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

rm -rf "$WINEPREFIX"
echo "Preparing a fresh Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1
# wineboot returns while its display-less desktop process still runs; let that server end
# before the persistent one starts, or every later window would be made on no display.
timeout 60 wineserver -w || true
wineserver -p >/dev/null 2>&1 || true

# Tests hand the Unix-side work (socat pairs for virtual COM ports) to a runner of their own.
export TAVRO_UNIX_SPOOL="$build/unix-spool"
rm -rf "$TAVRO_UNIX_SPOOL"
"$root/scripts/unix-runner.sh" "$TAVRO_UNIX_SPOOL" &
runner_pid=$!

# A private X server: the end-to-end tests open real windows.
for n in $(seq 90 130); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/${DISPLAY#:}" ] || [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done

# Start the prefix's desktop process on this display now, with its output away from CTest's
# pipe: started by the first window test, it would hold that test's output open.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

ctest --test-dir "$build" --output-on-failure ${CTEST_ARGS:-}
