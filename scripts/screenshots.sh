#!/usr/bin/env bash
# Takes the user guide's screenshots as users see them: builds the setup program, installs it
# silently into a fresh Wine prefix of its own (under a private Xvfb, with Wine drawing the
# window frames and the fonts it needs for them), copies a firmware image into the installed
# firmware folder, and lets tests/install's tavro-screenshots.exe drive the installed program
# against the simulated controller, once in Korean and once in English. Writes
#   docs/screenshots/{settings-connected,settings-bypass-run,firmware-uploading}-{ko,en}.png
# Environment: BUILD_DIR (default build/), SCREENSHOTS_DIR (default docs/screenshots).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${SCREENSHOTS_DIR:-$root/docs/screenshots}"
case "$out" in /*) ;; *) out="$root/$out" ;; esac

fail() { echo "screenshots.sh: $*" >&2; exit 1; }

"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh"
driver="$build/tests/install/tavro-screenshots.exe"
[ -f "$driver" ] || fail "no $driver: this build has no tests/install"
firmware_image="$(find "$root/firmware" -maxdepth 1 -name 'SAMPLE-for-simulator-*.bin' | head -1)"
[ -n "$firmware_image" ] || fail "no sample firmware image for the simulator in firmware/"

work="$build/screenshots"
rm -rf "$work"
mkdir -p "$work/shots"
# The guide in this package links its pictures: they are what this script makes.
TAVRO_PACKAGE_DRAFT_GUIDE=1 DIST_DIR="$work/dist" BUILD_DIR="$build" TAVRO_PACKAGE_NO_BUILD=1 bash "$root/scripts/package.sh" >/dev/null
. "$build/packaging/package.env"
setup="$work/dist/TavroUtility-$TAVRO_VERSION-setup.exe"

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export TAVRO_BUILD_DIR="$build" TAVRO_SOURCE_DIR="$root" TAVRO_UNIX_SPOOL="$work/unix-spool"

xvfb_pid="" runner_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true   # this script's own prefix only
  [ -z "$runner_pid" ] || kill "$runner_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for n in $(seq 131 139); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
[ -n "$xvfb_pid" ] || fail "no free X display number for Xvfb"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done

wineboot -i >/dev/null 2>&1
timeout 60 wineserver -w || true
wineserver -p >/dev/null 2>&1 || true
"$root/scripts/unix-runner.sh" "$TAVRO_UNIX_SPOOL" &
runner_pid=$!
# Without a window manager Wine draws the title bars itself; their buttons are glyphs of the
# Marlett font. Debian's fonts-wine has it (with Wine's Tahoma for the caption text), but this
# Wine does not look into that folder: the prefix gets them in its Windows font folder, as a
# Windows system has them.
wine_fonts=/usr/share/wine/fonts
[ -f "$wine_fonts/marlett.ttf" ] || fail "no $wine_fonts/marlett.ttf: run scripts/setup.sh (fonts-wine)"
cp "$wine_fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

timeout 120 wine "$setup" /S /LANG=Korean || fail "the setup program failed"
program_dir_win="C:\\Program Files\\ZARVIK ZE-FO.R3 Utility"
program_dir="$(winepath -u "$program_dir_win")"
[ -f "$program_dir/TavroUtility.exe" ] || fail "the program was not installed"
# A firmware file where users keep theirs: the installed firmware folder.
cp "$firmware_image" "$program_dir/firmware/ZE-FO.R3.bin"

for lang in Korean:ko English:en; do
  name="${lang%%:*}" suffix="${lang##*:}"
  wine reg add 'HKLM\SOFTWARE\Harlun Electronics\TavroUtility' /v Language /d "$name" /f >/dev/null
  timeout 180 wine "$driver" "$program_dir_win" "$program_dir_win\\firmware\\ZE-FO.R3.bin" \
    "$(winepath -w "$work/shots")" "$suffix" </dev/null || fail "the $name screenshots failed"
done

mkdir -p "$out"
for bmp in "$work/shots"/*.bmp; do
  png="$out/$(basename "$bmp" .bmp).png"
  convert "$bmp" -strip "$png"
  echo "$png"
done
