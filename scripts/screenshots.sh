#!/usr/bin/env bash
# Takes the user guide's screenshots as users see them: builds the setup program, installs it
# silently into a fresh Wine prefix of its own (under a private Xvfb, with Wine drawing the
# window frames and the fonts it needs for them: scripts/lib/picture-prefix.sh), copies a
# firmware image into the installed firmware folder, and lets tests/install's
# tavro-screenshots.exe drive the installed program against the simulated controller, once in
# Korean and once in English. Writes
#   docs/screenshots/{settings-connected,settings-bypass-run,firmware-uploading}-{ko,en}.png
# and, in docs/screenshots/manifest.txt, the language texts each of them shows, read from the
# program's controls (tests/install/ScreenshotManifest.h; the test command checks them against
# the shipped language files).
#   --dpi N   the pictures at N dots per inch (the prefix's LogPixels; 144 is 150 %), named
#             <picture>-<ko|en>-<N>dpi.png; without it, or with 96, at 100 % as above.
# Environment: BUILD_DIR (default build/), SCREENSHOTS_DIR (default docs/screenshots).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${SCREENSHOTS_DIR:-$root/docs/screenshots}"
case "$out" in /*) ;; *) out="$root/$out" ;; esac

fail() { echo "screenshots.sh: $*" >&2; exit 1; }

dpi=96
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) [ $# -ge 2 ] || fail "--dpi needs a number of dots per inch, e.g. --dpi 144"; dpi="$2"; shift 2 ;;
    --dpi=*) dpi="${1#--dpi=}"; shift ;;
    *) fail "unknown argument \"$1\" (usage: scripts/screenshots.sh [--dpi N])" ;;
  esac
done
case "$dpi" in '' | *[!0-9]*) fail "--dpi takes a whole number of dots per inch, not \"$dpi\"" ;; esac
[ "$dpi" -ge 72 ] && [ "$dpi" -le 480 ] || fail "--dpi $dpi is outside 72 to 480"
tag=""
[ "$dpi" = 96 ] || tag="-${dpi}dpi"

"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh"
driver="$build/tests/install/tavro-screenshots.exe"
[ -f "$driver" ] || fail "no $driver: this build has no tests/install"
firmware_image="$(find "$root/firmware" -maxdepth 1 -name 'SAMPLE-for-simulator-*.bin' | head -1)"
[ -n "$firmware_image" ] || fail "no sample firmware image for the simulator in firmware/"

work="$build/screenshots"
state="$work/env"   # the X server and Unix runner started here (scripts/lib/wine-env.sh)
. "$root/scripts/lib/wine-env.sh"
. "$root/scripts/lib/picture-prefix.sh"
[ ! -d "$work/prefix" ] || (wine_env_export "$work/prefix"; export TAVRO_UNIX_SPOOL="$work/unix-spool"; wine_env_stop "$state")
rm -rf "$work"
mkdir -p "$work/shots"
# The guide in this package links its pictures: they are what this script makes.
TAVRO_PACKAGE_DRAFT_GUIDE=1 DIST_DIR="$work/dist" BUILD_DIR="$build" TAVRO_PACKAGE_NO_BUILD=1 bash "$root/scripts/package.sh" >/dev/null
. "$build/packaging/package.env"
setup="$work/dist/TavroUtility-$TAVRO_VERSION-setup.exe"

export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine_env_export "$work/prefix"
export TAVRO_BUILD_DIR="$build" TAVRO_SOURCE_DIR="$root"
trap 'wine_env_stop "$state"' EXIT
# The pictures are taken on a private X server, never on the caller's display.
unset DISPLAY
wine_env_prefix || true
wine_env_x_start "$state"
wine_env_runner "$state" "$work/unix-spool"
wine_env_picture_prefix "$dpi"
wine_env_desktop

timeout 120 wine "$setup" /S /LANG=Korean || fail "the setup program failed"
program_dir_win="C:\\Program Files\\ZARVIK ZE-FO.R3 Utility"
program_dir="$(winepath -u "$program_dir_win")"
[ -f "$program_dir/TavroUtility.exe" ] || fail "the program was not installed"
# A firmware file where users keep theirs: the installed firmware folder.
cp "$firmware_image" "$program_dir/firmware/ZE-FO.R3.bin"

for lang in Korean:ko English:en; do
  name="${lang%%:*}" suffix="${lang##*:}$tag"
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

# The manifest: the entries of the pictures taken now replace theirs; those of pictures taken
# at another scale stay.
manifest="$out/manifest.txt"
cat "$work/shots"/manifest-*.txt >"$work/manifest.new"
{
  echo "# The language texts that each picture of this folder shows, read from the program's controls when"
  echo "# scripts/screenshots.sh took it; the test command checks them against language/utility/."
  echo "# picture, language, page, key, form, text; separated by tabs (tests/install/ScreenshotManifest.h)"
  {
    [ ! -f "$manifest" ] || awk -F '\t' 'NR == FNR { taken[$1] = 1; next } /^#/ || /^$/ { next } !($1 in taken)' \
      "$work/manifest.new" "$manifest"
    cat "$work/manifest.new"
  } | LC_ALL=C sort -s -t "$(printf '\t')" -k1,1
} >"$work/manifest.txt"
mv "$work/manifest.txt" "$manifest"
echo "$manifest"
