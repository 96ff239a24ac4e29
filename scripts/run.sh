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

. "$root/scripts/lib/wine-env.sh"
. "$root/scripts/lib/picture-prefix.sh"
wine_env_export "$build/run-prefix"
unset TAVRO_UNIX_SPOOL   # the cable below is made here, not through the tests' runner
export TAVRO_BUILD_DIR="$build"
artifacts="$build/artifacts"
state="$build/run-env"   # the id of the X server started here (scripts/lib/wine-env.sh)
mkdir -p "$artifacts"

socat_pid="" sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  wine_env_stop "$state"
  rm -f "$WINEPREFIX/dosdevices/com$app_port" "$WINEPREFIX/dosdevices/com$sim_port"
}
trap cleanup EXIT

[ -d "$WINEPREFIX" ] || echo "Preparing the Wine prefix $WINEPREFIX"
wine_env_prefix || true

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  wine_env_x_start "$state"
  echo "No display: running under Xvfb on $DISPLAY"
fi

# Without a window manager (Xvfb) Wine draws the window frames itself, so that the screenshot
# shows the title bar as the guide's pictures do; on a desktop the window manager does.
if [ "$headless" = 1 ]; then
  wine_env_picture_prefix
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
