#!/usr/bin/env bash
# Install test: build the setup program, install it silently under Wine, check the files, the
# shortcut, the registry and the Users group's rights on the language key, start the installed
# program from its shortcut and see its window in Korean, close it, see a running tavro-cli hold
# the setup program off, uninstall silently and check that nothing is left; then an upgrade
# over an earlier version's broad grant, and an uninstall that leaves what it did not make.
#   install_test.sh <install_check.exe> <build folder> <source folder>
# Needs WINEPREFIX (an initialised prefix) and DISPLAY (an X server) from the environment, as
# scripts/test.sh and scripts/dev-test.sh set them. Exit 0: passed; 77: the build has no
# program to install; anything else: failed.
set -uo pipefail

check_exe="$1"
build="$2"
source="$3"

fail() { echo "FAIL: $*"; exit 1; }
ok() { echo "ok: $*"; }
started=$SECONDS
phase() { echo "--- $* (at ${SECONDS}s)"; }

. "$build/packaging/package.env" || fail "no $build/packaging/package.env"
if [ -z "$TAVRO_PROGRAM_FILE" ]; then
  echo "skipped: this build has no TavroUtility target to install"
  exit 77
fi
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/drive_c" ] || fail "WINEPREFIX does not name an initialised Wine prefix"
[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set: the program needs an X server"
export WINEDEBUG="${WINEDEBUG:--all}" WINEARCH=win64
# No desktop menu entries in the home folder for the shortcut the installer makes.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winemenubuilder.exe=d"

version="$TAVRO_VERSION"
product="ZARVIK ZE-FO.R3 Utility"
program_dir="$WINEPREFIX/drive_c/Program Files/$product"
program_dir_win="C:\\Program Files\\$product"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
shortcut_win="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$product.lnk"
data_dir="$WINEPREFIX/drive_c/ProgramData/TavroUtility"
language_key='HKLM\SOFTWARE\Harlun Electronics\TavroUtility'
company_key='HKLM\SOFTWARE\Harlun Electronics'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TavroUtility'
work="$build/tests/install/run"
dist="$work/dist"
stage="$dist/stage/TavroUtility-$version"
setup="$dist/TavroUtility-$version-setup.exe"

w() { timeout "${WINE_TIMEOUT:-60}" wine "$@"; }
check() { w "$check_exe" "$@"; }
key_exists() { w reg query "$1" >/dev/null 2>&1; }
# The data of one value, as reg prints it: "    <name>    REG_<type>    <data>".
reg_value() {
  w reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2  *REG_[A-Z_]*  *//p;s/^ *$2  *REG_[A-Z_]*\$//p"
}
expect_value() {
  local got
  got="$(reg_value "$1" "$2")"
  [ "$got" = "$3" ] || fail "$1 \"$2\" is '$got', expected '$3'"
}
# The silent uninstaller copies itself to the temporary folder, starts the copy and returns
# at once; wait until the given paths and keys are gone (paths first, then keys).
wait_until_gone() {
  local deadline=$((SECONDS + 30)) item
  for item in "$@"; do
    while { [ "${item#HKLM}" != "$item" ] && key_exists "$item"; } || [ -e "$item" ]; do
      [ $SECONDS -lt $deadline ] || return 1
      sleep 0.5
    done
  done
}

phase "leftovers of an earlier run in this prefix"
if [ -f "$program_dir/uninstall.exe" ]; then
  w "$program_dir/uninstall.exe" /S
  wait_until_gone "$program_dir" "$uninstall_key" || true
fi
rm -rf "$program_dir" "$shortcut" "$data_dir" "$work"
for key in "$language_key" "$uninstall_key"; do
  key_exists "$key" && w reg delete "$key" /f >/dev/null 2>&1
done

phase "build the setup program"
DIST_DIR="$dist" BUILD_DIR="$build" TAVRO_PACKAGE_NO_BUILD=1 bash "$source/scripts/package.sh" ||
  fail "scripts/package.sh failed"
[ -f "$setup" ] || fail "no $setup"
[ -f "$dist/TavroUtility-$version-portable.zip" ] || fail "no portable zip"
ok "setup program and portable zip built"
# The zip holds the same program folder as the installer.
zip_list="$(zip -sf "$dist/TavroUtility-$version-portable.zip" | sed -n 's/^  //p' | grep -v '/$' |
  LC_ALL=C sort)"
stage_list="$(cd "$dist/stage" && find "TavroUtility-$version" -type f | LC_ALL=C sort)"
[ "$zip_list" = "$stage_list" ] || fail "the portable zip does not hold the program folder"
ok "the portable zip holds the program folder"

install_silently() {
  w "$setup" /S
  local rc=$?
  [ $rc -ne 2 ] || fail "the setup program cancelled (exit code 2): is a window titled \"$product\" still open?"
  [ $rc -eq 0 ] || fail "the setup program ended with exit code $rc"
}
uninstall_silently() {
  w "$program_dir/uninstall.exe" /S
  local rc=$?
  [ $rc -eq 0 ] || fail "the uninstaller ended with exit code $rc"
}
files_below() { (cd "$1" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
check_installed_files() {
  local installed expected
  installed="$(files_below "$program_dir")"
  expected="$( (files_below "$stage"; echo uninstall.exe) | LC_ALL=C sort)"
  [ "$installed" = "$expected" ] || fail "installed files differ from the program folder:
$(diff <(echo "$expected") <(echo "$installed"))"
  while IFS= read -r f; do
    cmp -s "$stage/$f" "$program_dir/$f" || fail "$f differs from the packed one"
  done < <(files_below "$stage")
  [ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
}
check_keys_gone() {
  [ ! -e "$shortcut" ] || fail "the shortcut is left"
  ! key_exists "$uninstall_key" || fail "$uninstall_key is left"
  ! key_exists "$language_key" || fail "$language_key is left"
  ! key_exists "$company_key" || fail "$company_key is left"
}

phase "silent install"
install_silently
ok "installed"

phase "installed files"
check_installed_files
for f in TavroUtility.exe language/utility/Korean.ini language/utility/English.ini; do
  [ -f "$program_dir/$f" ] || fail "$f is not installed"
done
[ -d "$program_dir/firmware" ] || fail "the firmware folder is not installed"
ls "$program_dir"/licenses/* >/dev/null 2>&1 || fail "the font licence is not installed"
[ ! -e "$program_dir/TavroKeyAccess.exe" ] || fail "the setup program's helper is installed"
ok "program, language files, firmware folder, licence, uninstaller and shortcut are in place"

phase "registry"
expect_value "$language_key" Language Korean
expect_value "$uninstall_key" DisplayName "$product"
expect_value "$uninstall_key" DisplayVersion "$version"
expect_value "$uninstall_key" Publisher "Harlun Electronics"
expect_value "$uninstall_key" UninstallString "\"$program_dir_win\\uninstall.exe\""
expect_value "$uninstall_key" QuietUninstallString "\"$program_dir_win\\uninstall.exe\" /S"
expect_value "$uninstall_key" InstallLocation "$program_dir_win"
expect_value "$uninstall_key" DisplayIcon "$program_dir_win\\TavroUtility.exe,0"
expect_value "$uninstall_key" NoModify 0x1
expect_value "$uninstall_key" NoRepair 0x1
ok "language key and uninstall entry are registered"
check acl || fail "the language key's permissions"
check user-write || fail "a standard user's access to the language key"

phase "the installed program, started from its shortcut"
check window "$shortcut_win" "$program_dir_win" || fail "the program's window"
expect_value "$language_key" Language Korean
# The program keeps nothing on disk: its font is registered from memory.
[ ! -e "$data_dir" ] || fail "the program made $data_dir: $(files_below "$data_dir")"
ok "the program made no data folder"

phase "a running console companion holds the setup program off"
if [ -f "$program_dir/tavro-cli.exe" ]; then
  # No controller answers in this prefix: the search goes on until its time-out.
  w "$program_dir/tavro-cli.exe" find --timeout 10 >/dev/null 2>&1 &
  cli_pid=$!
  check running 20 || fail "tavro-cli holds no running mark"
  w "$setup" /S
  rc=$?
  wait $cli_pid
  [ $rc -eq 2 ] || fail "the setup program ran over a running tavro-cli (exit code $rc, expected 2)"
  ok "the setup program cancelled while tavro-cli ran (exit code 2)"
  check_installed_files
else
  echo "skipped: this build ships no tavro-cli.exe"
fi

phase "silent uninstall"
uninstall_silently
wait_until_gone "$program_dir" "$uninstall_key" "$data_dir" || fail "still there 30 s after the uninstall:
$(ls -R "$program_dir" "$data_dir" 2>/dev/null; key_exists "$uninstall_key" && echo "$uninstall_key")"
check_keys_gone
ok "program folder, shortcut, data folder, uninstall entry and keys are gone"

phase "upgrade over an installation, then uninstall with files of the users' own"
install_silently
w reg add "$language_key" /v Language /d English /f >/dev/null || fail "cannot store a language choice"
# An earlier version gave the Users group full access to the key; the upgrade narrows it.
check grant-all || fail "cannot make an earlier version's grant"
install_silently
expect_value "$language_key" Language English
check_installed_files
check acl || fail "the upgrade left the earlier version's grant"
ok "an upgrade keeps the language choice and the installed files, and narrows the grant"
echo own >"$program_dir/firmware/own-image.bin"
mkdir -p "$data_dir/temp" && echo own >"$data_dir/temp/own.txt"
# Something else in the language key: the uninstaller removes its own value and leaves the key.
w reg add "$language_key" /v Planted /d x /f >/dev/null || fail "cannot add a value to the language key"
uninstall_silently
wait_until_gone "$program_dir/uninstall.exe" "$uninstall_key" || fail "the uninstall did not end within 30 s"
sleep 1  # its last steps only try to remove folders
[ -z "$(reg_value "$language_key" Language)" ] || fail "the uninstaller left the Language value"
[ "$(reg_value "$language_key" Planted)" = x ] || fail "the uninstaller removed a key that was not empty"
ok "the uninstaller deleted its value and kept the key that holds another"
w reg delete "$company_key" /f >/dev/null 2>&1
check_keys_gone
[ "$(files_below "$program_dir")" = "firmware/own-image.bin" ] ||
  fail "the program folder should hold only the users' firmware file: $(files_below "$program_dir")"
[ "$(files_below "$data_dir")" = "temp/own.txt" ] || fail "the data folder's own file is gone"
ok "the users' firmware file and the program's data stay, everything installed is gone"
rm -rf "$program_dir" "$data_dir"

echo "install test passed in $((SECONDS - started)) s"
