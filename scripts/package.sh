#!/usr/bin/env bash
# Builds the release of the utility from a configured build folder (after scripts/build.sh):
#   <build>/dist/TavroUtility-<version>-setup.exe     per-machine installer (NSIS)
#   <build>/dist/TavroUtility-<version>.msi           per-machine Windows Installer package (wixl)
#   <build>/dist/TavroUtility-<version>-portable.zip  the same program folder, to unpack anywhere
#   <build>/dist/SHA256SUMS                           their SHA-256 sums (sha256sum -c SHA256SUMS)
# Environment: BUILD_DIR (default build/), DIST_DIR (default <build>/dist),
# TAVRO_PACKAGE_NO_BUILD=1 to pack what is built without building it first (the CMake target
# `package` sets it, having built the program already). With a certificate in the environment
# (TAVRO_SIGN_CERT and TAVRO_SIGN_KEY, or TAVRO_SIGN_PKCS12; see scripts/sign.sh) every
# program of the release is signed: TavroUtility.exe, tavro-cli.exe, the helper
# TavroKeyAccess.exe and TavroFolderAccess.exe, the uninstaller and the setup program, and the
# package's custom actions TavroMsiActions.dll (the package itself is not signed).
# TAVRO_MSI_VERSION makes the package (only) with another version, for the upgrade test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

fail() { echo "package.sh: $*" >&2; exit 1; }

build="${BUILD_DIR:-$root/build}"
# A relative BUILD_DIR means the same folder for scripts/build.sh and this script when both
# run from the same place; fall back to the repository root (as scripts/dev-test.sh does).
if [ -d "$build" ]; then build="$(cd "$build" && pwd)"
elif [ -d "$root/$build" ]; then build="$(cd "$root/$build" && pwd)"
fi
[ -f "$build/CMakeCache.txt" ] || fail "no configured build in '$build': run scripts/build.sh first"
command -v makensis >/dev/null || fail "makensis is missing: run scripts/setup.sh"
command -v zip >/dev/null || fail "zip is missing: run scripts/setup.sh"
command -v wixl >/dev/null || fail "wixl is missing: run scripts/setup.sh"
command -v pandoc >/dev/null || fail "pandoc is missing: run scripts/setup.sh"
sign="$root/scripts/sign.sh"
signing=0
[ -z "${TAVRO_SIGN_CERT:-}${TAVRO_SIGN_KEY:-}${TAVRO_SIGN_PKCS12:-}" ] || signing=1
[ "$signing" = 0 ] || command -v osslsigncode >/dev/null || fail "osslsigncode is missing: run scripts/setup.sh"

env_file="$build/packaging/package.env"
[ -f "$env_file" ] || fail "$env_file is missing: the build was configured without packaging/"
# shellcheck source=/dev/null
. "$env_file"
[ -n "$TAVRO_PROGRAM_FILE" ] || fail "this build has no TavroUtility target"

if [ "${TAVRO_PACKAGE_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$build" -j"$(nproc)" --target TavroUtility TavroKeyAccess TavroFolderAccess TavroMsiActions
  [ -z "${TAVRO_CLI_FILE:-}" ] || cmake --build "$build" -j"$(nproc)" --target tavro-cli
fi
[ -f "$TAVRO_PROGRAM_FILE" ] || fail "$TAVRO_PROGRAM_FILE is not built"
[ -f "$TAVRO_KEYACCESS_FILE" ] || fail "$TAVRO_KEYACCESS_FILE is not built"
[ -n "${TAVRO_FOLDERACCESS_FILE:-}" ] && [ -f "$TAVRO_FOLDERACCESS_FILE" ] ||
  fail "${TAVRO_FOLDERACCESS_FILE:-TavroFolderAccess.exe} is not built"
[ -n "${TAVRO_MSIACTIONS_FILE:-}" ] && [ -f "$TAVRO_MSIACTIONS_FILE" ] ||
  fail "${TAVRO_MSIACTIONS_FILE:-TavroMsiActions.dll} is not built"

version="$TAVRO_VERSION"
dist="${DIST_DIR:-$build/dist}"
mkdir -p "$dist"
dist="$(cd "$dist" && pwd)"
name="TavroUtility-$version"
stage="$dist/stage/$name"
setup="$dist/$name-setup.exe"
msi_version="${TAVRO_MSI_VERSION:-$version}"
msi="$dist/TavroUtility-$msi_version.msi"
portable="$dist/$name-portable.zip"
upgrade_code="${TAVRO_MSI_UPGRADE_CODE:-}"
[ -n "$upgrade_code" ] || fail "$env_file gives no TAVRO_MSI_UPGRADE_CODE: configure the build again"

# The program folder: the program with its language files and firmware folder beside it, as
# the build lays them out, and the licence of the font built into the program.
program_dir="$(dirname "$TAVRO_PROGRAM_FILE")"
pick_dir() {  # the folder beside the built program, else the one in the sources
  if [ -d "$program_dir/$1" ]; then echo "$program_dir/$1"
  elif [ -d "$root/$1" ]; then echo "$root/$1"
  else fail "no $1 folder beside $TAVRO_PROGRAM_FILE nor in the sources"
  fi
}
language_dir="$(pick_dir language/utility)"
firmware_dir="$(pick_dir firmware)"

rm -rf "$dist/stage"
mkdir -p "$stage/language/utility" "$stage/firmware" "$stage/licenses"
cp "$TAVRO_PROGRAM_FILE" "$stage/TavroUtility.exe"
# The build keeps its debug information (RelWithDebInfo); the release does not need it.
strip_tool="$(command -v x86_64-w64-mingw32-strip || true)"
[ -n "$strip_tool" ] || fail "x86_64-w64-mingw32-strip is missing: run scripts/setup.sh"
"$strip_tool" --strip-all "$stage/TavroUtility.exe"
# The console companion for scripted set-up ships beside the program when this build has it.
ships_cli=0
if [ -n "${TAVRO_CLI_FILE:-}" ] && [ -f "$TAVRO_CLI_FILE" ]; then
  ships_cli=1
  cp "$TAVRO_CLI_FILE" "$stage/tavro-cli.exe"
  "$strip_tool" --strip-all "$stage/tavro-cli.exe"
fi
keyaccess="$dist/stage/TavroKeyAccess.exe"
cp "$TAVRO_KEYACCESS_FILE" "$keyaccess"
"$strip_tool" --strip-all "$keyaccess"
folderaccess="$dist/stage/TavroFolderAccess.exe"
cp "$TAVRO_FOLDERACCESS_FILE" "$folderaccess"
"$strip_tool" --strip-all "$folderaccess"
bash "$sign" "$stage/TavroUtility.exe" "ZARVIK ZE-FO.R3 Utility"
[ "$ships_cli" = 0 ] || bash "$sign" "$stage/tavro-cli.exe" "ZARVIK ZE-FO.R3 Utility console companion"
bash "$sign" "$keyaccess" "ZARVIK ZE-FO.R3 Utility setup helper"
bash "$sign" "$folderaccess" "ZARVIK ZE-FO.R3 Utility setup helper"
msiactions="$dist/stage/TavroMsiActions.dll"
cp "$TAVRO_MSIACTIONS_FILE" "$msiactions"
"$strip_tool" --strip-all "$msiactions"
bash "$sign" "$msiactions" "ZARVIK ZE-FO.R3 Utility setup actions"

# The guides, as HTML pages beside the program: the user guide of README.md (its section
# "User guide", screenshots included in the page) and the console companion's docs/CLI.md.
# TAVRO_PACKAGE_DRAFT_GUIDE=1 (scripts/screenshots.sh, which makes the pictures) links them
# instead, so that they need not exist yet.
embed=(--self-contained)
[ "${TAVRO_PACKAGE_DRAFT_GUIDE:-0}" != 1 ] || embed=()
html_page() {  # <markdown file> <title> <output>
  pandoc -f gfm -t html5 --standalone "${embed[@]}" --resource-path="$root" \
    --shift-heading-level-by=-1 --metadata title="$2" --metadata lang=en -o "$3" "$1" ||
    fail "pandoc could not make $3"
}
guide_md="$dist/stage/UserGuide.md"
awk '/^## User guide[[:space:]]*$/ { inside = 1; next } inside && /^## / { exit } inside' \
  "$root/README.md" >"$guide_md"
[ -s "$guide_md" ] || fail "README.md has no section \"## User guide\""
html_page "$guide_md" "ZARVIK ZE-FO.R3 Utility: user guide" "$stage/UserGuide.html"
rm -f "$guide_md"
if [ "$ships_cli" = 1 ]; then
  html_page "$root/docs/CLI.md" "tavro-cli: the console companion of the ZARVIK ZE-FO.R3 Utility" \
    "$stage/tavro-cli.html"
  # The Start menu's console runs this (cmd.exe wants CRLF line ends).
  sed 's/\r$//; s/$/\r/' "$root/packaging/tavro-console.cmd" >"$stage/tavro-console.cmd"
fi
shopt -s nullglob
inis=("$language_dir"/*.ini)
[ ${#inis[@]} -gt 0 ] || fail "no language file in $language_dir"
cp "${inis[@]}" "$stage/language/utility/"
# The firmware folder ships the images meant for real controllers only: the simulator's sample
# image (and the developers' note on it) would be accepted by any controller whose model code
# happens to match its trailer byte, and uploading it would leave that controller without a
# working firmware. The users' note on the folder takes the place of the developers' one.
# Only firmware images (.bin) ship: the sources' firmware/ also holds the code of the upload.
while IFS= read -r f; do
  rel="${f#"$firmware_dir/"}"
  case "$(basename "$rel" | tr '[:upper:]' '[:lower:]')" in
    *simulator*) continue ;;
    *.bin) ;;
    *) continue ;;
  esac
  mkdir -p "$stage/firmware/$(dirname "$rel")"
  cp "$f" "$stage/firmware/$rel"
done < <(find "$firmware_dir" -type f)
cp "$root/packaging/firmware/README.txt" "$stage/firmware/README.txt"
licences=()
for f in "$root"/resources/*; do
  case "$(basename "$f")" in
    *OFL*|*[Ll]icen[cs]e*|*LICEN[CS]E*) [ -f "$f" ] && licences+=("$f") ;;
  esac
done
[ ${#licences[@]} -gt 0 ] || fail "the font licence (SIL OFL 1.1 text) is missing from resources/"
cp "${licences[@]}" "$stage/licenses/"
shopt -u nullglob

# The installer's file lists, generated from the staged folder so that the uninstaller
# removes exactly what was installed.
nsis_quote() {  # NSIS expands $ inside strings; a double quote cannot be written at all
  case "$1" in *'"'*) fail "file name with a double quote: $1" ;; esac
  printf '%s' "${1//\$/\$\$}"
}
# Besides, the list of the installed files that the setup program writes into the program
# folder (filelist.nsh), which the next version's setup program reads to remove what it no
# longer ships, and the test of a name against this version's files (shipped.nsh).
files_nsh="$dist/stage/files.nsh"
unfiles_nsh="$dist/stage/unfiles.nsh"
filelist_nsh="$dist/stage/filelist.nsh"
shipped_nsh="$dist/stage/shipped.nsh"
: >"$files_nsh"
: >"$unfiles_nsh"
: >"$filelist_nsh"
: >"$shipped_nsh"
while IFS= read -r dir; do
  rel="${dir#"$stage"}"; rel="${rel#/}"; win="$(nsis_quote "${rel//\//\\}")"
  printf 'SetOutPath "$INSTDIR%s"\n' "${win:+\\$win}" >>"$files_nsh"
  while IFS= read -r file; do
    entry="${win:+$win\\}$(nsis_quote "$(basename "$file")")"
    printf 'File "%s"\n' "$(nsis_quote "$file")" >>"$files_nsh"
    printf 'Delete "$INSTDIR\\%s"\n' "$entry" >>"$unfiles_nsh"
    printf 'FileWriteUTF16LE $0 "%s$\\r$\\n"\n' "$entry" >>"$filelist_nsh"
    printf 'StrCmp $R0 "%s" shipped\n' "$entry" >>"$shipped_nsh"
  done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
done < <(find "$stage" -type d | LC_ALL=C sort)
# The names that /LANG= accepts: the shipped language files, written as their files are named.
languages_nsh="$dist/stage/languages.nsh"
: >"$languages_nsh"
for f in "$stage"/language/utility/*.ini; do
  lang="$(nsis_quote "$(basename "$f" .ini)")"
  printf 'StrCmp $R1 "%s" 0 +3\nStrCpy $R1 "%s"\nReturn\n' "$lang" "$lang" >>"$languages_nsh"
done
# Folders deepest first, each only when empty; the program folder itself comes last in the
# installer script, after the uninstaller has deleted itself.
while IFS= read -r dir; do
  rel="${dir#"$stage/"}"
  printf 'RMDir "$INSTDIR\\%s"\n' "$(nsis_quote "${rel//\//\\}")" >>"$unfiles_nsh"
done < <(find "$stage" -mindepth 1 -type d | LC_ALL=C sort -r)
# The working directory of the shortcut and of the installer's last steps is the program folder.
printf 'SetOutPath "$INSTDIR"\n' >>"$files_nsh"

# The setup and uninstall programs show the program's own icon when the sources have one.
icon_args=()
icons=("$root"/resources/*.ico)
if [ -f "${icons[0]}" ]; then
  icon_args=(-DICON="${icons[0]}")
fi

# The Windows Installer package's file lists: a component for each staged file (TavroUtility.exe,
# which the Start menu's shortcuts belong to, is in the package's own source), in a Directory
# element for each staged folder, and the references that put them into the one feature.
xml_quote() {
  local s="${1//&/&amp;}"; s="${s//</&lt;}"; s="${s//>/&gt;}"; s="${s//\"/&quot;}"
  case "$s" in *'$('*) fail "file name that wixl would take for a variable: $1" ;; esac
  printf '%s' "$s"
}
msi_files="$dist/stage/msifiles.wxi"
msi_refs="$dist/stage/msirefs.wxi"
msi_count=0
msi_folder() {  # <staged folder>: its files' components and its folders, into msifiles.wxi
  local file sub
  while IFS= read -r file; do
    [ "$file" != "$stage/TavroUtility.exe" ] || continue
    msi_count=$((msi_count + 1))
    printf '<Component Id="file%d" Guid="*" Win64="yes"><File Id="file%d" Name="%s" Source="%s" KeyPath="yes"/></Component>\n' \
      "$msi_count" "$msi_count" "$(xml_quote "$(basename "$file")")" "$(xml_quote "${file#/}")" >>"$msi_files"
    printf '<ComponentRef Id="file%d"/>\n' "$msi_count" >>"$msi_refs"
  done < <(find "$1" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
  while IFS= read -r sub; do
    msi_count=$((msi_count + 1))
    printf '<Directory Id="folder%d" Name="%s">\n' "$msi_count" "$(xml_quote "$(basename "$sub")")" >>"$msi_files"
    msi_folder "$sub"
    printf '</Directory>\n' >>"$msi_files"
  done < <(find "$1" -mindepth 1 -maxdepth 1 -type d | LC_ALL=C sort)
}
printf '<Include>\n' >"$msi_files"
printf '<Include>\n' >"$msi_refs"
msi_folder "$stage"
printf '</Include>\n' >>"$msi_files"
printf '</Include>\n' >>"$msi_refs"
shipped_languages="$(cd "$stage/language/utility" && ls -1 -- *.ini | sed 's/\.ini$//' | LC_ALL=C sort | paste -sd ';')"

rm -f "$setup" "$portable" "$msi" "$dist/SHA256SUMS"
sign_args=()
[ "$signing" = 0 ] || sign_args=(-DSIGN="bash $(printf '%q' "$sign")")
makensis -V2 -WX -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files_nsh" -DUNFILES="$unfiles_nsh" \
  -DFILELIST="$filelist_nsh" -DSHIPPED="$shipped_nsh" -DLANGUAGES="$languages_nsh" \
  -DKEYACCESS="$keyaccess" -DFOLDERACCESS="$folderaccess" -DUPGRADE_CODE="{$upgrade_code}" -DOUTFILE="$setup" \
  "${icon_args[@]}" "${sign_args[@]}" "$root/packaging/TavroUtility.nsi"

[ -f "${icons[0]}" ] || fail "the Windows Installer package needs the program's icon in resources/"
# wixl takes no absolute path for a file to pack (it looks for it below the current folder), so
# it runs in / and is given every path from there.
IFS=. read -r msi_major msi_minor msi_build _ <<<"$msi_version"
next_version="$msi_major.$msi_minor.$((msi_build + 1))"
(cd / && wixl -a x64 -o "$msi" -D Version="$msi_version" -D NextVersion="$next_version" \
  -D UpgradeCode="$upgrade_code" -D Stage="${stage#/}" -D Files="${msi_files#/}" -D FileRefs="${msi_refs#/}" \
  -D ShippedLanguages="$shipped_languages" -D ShipsCli="$ships_cli" -D Icon="${icons[0]#/}" \
  -D MsiActions="${msiactions#/}" "$root/packaging/TavroUtility.wxs") ||
  fail "wixl could not make $msi"

(cd "$dist/stage" && zip -q -r -X "$portable" "$name")
(cd "$dist" && sha256sum -- "$(basename "$setup")" "$(basename "$msi")" "$(basename "$portable")" >SHA256SUMS)

echo "Setup program: $setup ($(stat -c %s "$setup") bytes)"
echo "MSI package:   $msi ($(stat -c %s "$msi") bytes)"
echo "Portable zip:  $portable ($(stat -c %s "$portable") bytes)"
echo "Checksums:     $dist/SHA256SUMS"
# Last, where it is seen: the setup program and its uninstaller are signed only through makensis.
if [ "$signing" = 0 ]; then
  echo "package.sh: WARNING: UNSIGNED RELEASE: no program of it is signed, the setup program and the uninstaller included (see scripts/sign.sh)" >&2
fi
