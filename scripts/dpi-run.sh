#!/usr/bin/env bash
# Runs a Windows program under Wine at a display scale, in a fresh prefix of its own: a copy of
# the prefix scripts/wine-run.sh would use (the test's lane, or $WINEPREFIX), set to that scale,
# with a server of its own and an X server whose screen is as many pixels larger as the scale is
# (a 200 % monitor has twice the pixels of a 100 % one each way: 2560 x 2048 for 1280 x 1024);
# all ended and removed afterwards. One prefix has one scale, so each scale of a test is a run
# of its own.
#   dpi-run.sh DPI PROGRAM [ARGS...]     DPI: 96 (100 %), 120, 144 (150 %), 192 (200 %)
# The program finds the scale it was started for in TAVRO_EXPECTED_DPI.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib/wine-env.sh"
dpi="${1:-}"
shift || true
case "$dpi" in ''|*[!0-9]*) echo "dpi-run.sh: the first argument is a scale in pixels per inch, e.g. 144" >&2; exit 2 ;; esac
[ "$#" -ge 1 ] || { echo "dpi-run.sh: no program to run" >&2; exit 2; }
wine_env_lane_enter
base="${WINEPREFIX:-${TAVRO_WINEPREFIX:-$here/../build/wineprefix}}"
[ -d "$base/drive_c" ] || { echo "dpi-run.sh: no prefix in $base to copy" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/tavro-dpi-$dpi.XXXXXX")"
wine_env_export "$work/wineprefix"
# The lane's Unix runner serves this run too; what it started stays the lane's to end.
cleanup() {
  (unset TAVRO_UNIX_SPOOL; wine_env_stop "$work")
  rm -rf "$work"
}
trap cleanup EXIT
export TAVRO_SCREEN_SIZE="$((1280 * dpi / 96))x$((1024 * dpi / 96))"
wine_env_x_start "$work" || exit 1
wine_env_prefix_clone "$base" "$WINEPREFIX" || { echo "dpi-run.sh: the prefix could not be copied" >&2; exit 1; }
wineserver -p >/dev/null 2>&1 || true
wine_env_set_dpi "$dpi" || { echo "dpi-run.sh: the scale could not be set" >&2; exit 1; }
wine_env_desktop
export TAVRO_EXPECTED_DPI="$dpi"
status=0
wine "$@" || status=$?
exit "$status"
