#!/usr/bin/env bash
# Builds everything, puts the simulated controller (tavro-sim.exe) on a virtual COM port and
# starts the utility under Wine, connected to it.
#  - With $DISPLAY set, the utility opens on that display and stays until its window is closed.
#  - Without a display it runs under a private Xvfb: it connects, a screenshot of the connected
#    window is saved (the path is printed) and the utility is closed again.
# The run has a Wine prefix of its own, <build>/run-prefix. COM5 is the utility's end of the
# cable (listed through a Ports device node, as a USB adapter would be), COM6 the controller's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
app_port=5
sim_port=6

"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh"

export WINEPREFIX="$build/run-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TAVRO_BUILD_DIR="$build"
artifacts="$build/artifacts"
mkdir -p "$artifacts"

socat_pid="" sim_pid="" xvfb_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com$app_port" "$WINEPREFIX/dosdevices/com$sim_port"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ ! -d "$WINEPREFIX" ]; then
  echo "Preparing the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  for n in $(seq 60 89); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  [ -n "$xvfb_pid" ] || { echo "no free X display number for Xvfb" >&2; exit 1; }
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
  echo "No display: running under Xvfb on $DISPLAY"
fi

# Without a window manager (Xvfb) Wine draws the window frames itself, so that the screenshot
# shows the title bar; on a desktop the window manager does.
if [ "$headless" = 1 ]; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
else
  wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
fi

# The null-modem cable: two ptys linked as COM5 and COM6 of the prefix.
link_app="$WINEPREFIX/dosdevices/com$app_port"
link_sim="$WINEPREFIX/dosdevices/com$sim_port"
rm -f "$link_app" "$link_sim"
socat "pty,raw,echo=0,link=$link_app" "pty,raw,echo=0,link=$link_sim" </dev/null >/dev/null 2>&1 &
socat_pid=$!
for _ in $(seq 100); do [ -e "$link_app" ] && [ -e "$link_sim" ] && break; sleep 0.05; done
[ -e "$link_app" ] && [ -e "$link_sim" ] || { echo "socat did not make the virtual COM ports" >&2; exit 1; }

sim_log="$artifacts/run-sim.log"
rm -f "$sim_log"
wine "$build/sim/tavro-sim.exe" --port "$sim_port" --log "$(winepath -w "$sim_log")" </dev/null >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -s "$sim_log" ] && break; sleep 0.1; done
echo "Simulated controller on COM$sim_port (traffic log: $sim_log)"

driver="$build/tests/app/tavro-run-driver.exe"
if [ "$headless" = 1 ]; then
  rm -f "$artifacts/run-connected.bmp" "$artifacts/run-connected.png"
  status=0
  wine "$driver" --port "$app_port" --connect --screenshot run-connected --close </dev/null || status=$?
  shot="$artifacts/run-connected.bmp"
  if [ -f "$shot" ] && command -v convert >/dev/null 2>&1 && convert "$shot" "$artifacts/run-connected.png" 2>/dev/null; then
    shot="$artifacts/run-connected.png"
  fi
  [ -f "$shot" ] && echo "Screenshot of the connected utility: $shot"
  exit "$status"
else
  echo "Starting the utility on $DISPLAY; close its window to end"
  wine "$driver" --port "$app_port" --connect </dev/null
fi
