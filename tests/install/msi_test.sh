#!/usr/bin/env bash
# MSI test: build the Windows Installer package (and an older version of it), install it
# silently with Wine's msiexec, check the files, shortcuts, Apps & Features entry, the language
# key and the Users group's rights on it, start the installed program from its shortcut and see
# its window in Korean, and connect it to the simulated controller; see the NSIS setup program refuse to install beside the package;
# uninstall silently and check at once that nothing is left; then LANGUAGE= of no language
# (nothing changed), the older version with LANGUAGE=english, a running tavro-cli holding off
# the upgrade and the removal, an upgrade (one product left, the choice and the users' firmware
# file kept, the key's rights reset), the older one refused over the newer, and the package
# refused beside the
# NSIS setup program's installation, which its silent uninstall command then removes at once.
#   msi_test.sh <install_check.exe> <build folder> <source folder>
# Environment and exit codes as install_test.sh (install_lib.sh).
set -uo pipefail

check_exe="$1"
build="$2"
source="$3"

. "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

work="$build/tests/install/msi-run"
dist="$work/dist"
stage="$dist/stage/TavroUtility-$version"
msi="$dist/TavroUtility-$version.msi"
setup="$dist/TavroUtility-$version-setup.exe"
# The older version: below this one in the first three numbers, which are all that Windows
# Installer compares.
IFS=. read -r major minor build_number _ <<<"$version"
if [ "$build_number" -gt 0 ]; then older_version="$major.$minor.$((build_number - 1)).0"
elif [ "$minor" -gt 0 ]; then older_version="$major.$((minor - 1)).0.0"
else older_version="$((major - 1)).0.0.0"
fi
older="$work/older/TavroUtility-$older_version.msi"
upgrade_code="{$TAVRO_MSI_UPGRADE_CODE}"
entry_key() { echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"; }
products() { check msi-products "$upgrade_code" | tr -d '\r'; }

# msiexec_run <expected exit code> <text the log must hold, or ""> <msiexec arguments>: with a
# verbose log, shown on a surprise. (Wine's msi logs no launch condition's message: for those
# the log's property that the condition tests stands in.) Windows exit codes above 255 (1603) reach a Unix caller of
# Wine cut to 8 bits, so the checker starts msiexec and prints the whole code. Paths are given
# in quotes.
msi_runs=0
msiexec_run() {
  local want="$1" reason="$2" rc log line=msiexec arg
  shift 2
  msi_runs=$((msi_runs + 1))
  log="$work/msiexec-$msi_runs.log"
  for arg in "$@" /l*v "$(winepath -w "$log")"; do
    case "$arg" in *' '* | *'\'*) line+=" \"$arg\"" ;; *) line+=" $arg" ;; esac
  done
  rc="$(check exit-code "$line" | tr -d '\r' | tail -1)"
  [ "$rc" = "$want" ] || fail "$line ended with exit code $rc, expected $want; its log ends:
$(tr -d '\0' <"$log" 2>/dev/null | tail -40)"
  [ -z "$reason" ] || tr -d '\0' <"$log" | grep -qF -- "$reason" ||
    fail "$line ended with exit code $rc, but its log does not say \"$reason\""
}
running_reason="ZARVIK ZE-FO.R3 Utility or tavro-cli is running for some user of this PC."
# Windows Installer puts a per-machine package's shortcuts (ProgramMenuFolder with ALLUSERS=1)
# into the all-users Programs folder. Wine's msi gives ProgramMenuFolder the user's own Programs
# folder even then, so there the test looks for them in that one.
user_programs_win="$(w cmd /c echo '%APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs"
user_programs="$(winepath -u "$user_programs_win")"
menu_win() {
  if [ -f "$start_menu/$product.lnk" ]; then echo "$start_menu_win"; else echo "$user_programs_win"; fi
}
shortcut_names=("$product" "$product User Guide" "$product Console")

# check_installed [files of the users' own]: exactly the packed files, the shortcuts, one product.
check_installed() {
  local installed expected menu
  installed="$(files_below "$program_dir")"
  expected="$( (files_below "$stage"; printf '%s\n' "$@") | sed '/^$/d' | LC_ALL=C sort)"
  [ "$installed" = "$expected" ] || fail "installed files differ from the program folder:
$(diff <(echo "$expected") <(echo "$installed"))"
  while IFS= read -r f; do
    cmp -s "$stage/$f" "$program_dir/$f" || fail "$f differs from the packed one"
  done < <(files_below "$stage")
  menu="$(menu_win)"
  check shortcut "$menu\\$product.lnk" "$program_dir_win\\TavroUtility.exe" "" || fail "the program's shortcut"
  check shortcut "$menu\\$product User Guide.lnk" "$program_dir_win\\UserGuide.html" "" || fail "the guide's shortcut"
  check shortcut "$menu\\$product Console.lnk" 'C:\windows\system32\cmd.exe' \
    "/k \"$program_dir_win\\tavro-console.cmd\"" || fail "the console's shortcut"
  [ "$(products | wc -l)" -eq 1 ] || fail "not one product of the package is installed: $(products)"
}
check_nothing_left() {
  local name
  [ ! -e "$program_dir" ] || fail "the program folder is left: $(files_below "$program_dir")"
  for name in "${shortcut_names[@]}"; do
    [ ! -e "$start_menu/$name.lnk" ] && [ ! -e "$user_programs/$name.lnk" ] || fail "the shortcut \"$name\" is left"
  done
  ! key_exists "$language_key" || fail "$language_key is left"
  ! key_exists "$company_key" || fail "$company_key is left"
  [ -z "$(products)" ] || fail "the package is still registered: $(products)"
}

phase "leftovers of an earlier run in this prefix"
remove_leftovers
rm -rf "$program_dir" "$work"
for name in "${shortcut_names[@]}"; do rm -f "$start_menu/$name.lnk" "$user_programs/$name.lnk"; done
for key in "$language_key" "$uninstall_key"; do
  key_exists "$key" && w reg delete "$key" /f >/dev/null 2>&1
done
mkdir -p "$work"

phase "build the package, and an older version of it"
for run in "$dist:" "$work/older:$older_version"; do
  env -u TAVRO_SIGN_CERT -u TAVRO_SIGN_KEY -u TAVRO_SIGN_PKCS12 TAVRO_MSI_VERSION="${run#*:}" DIST_DIR="${run%%:*}" \
    BUILD_DIR="$build" TAVRO_PACKAGE_NO_BUILD=1 bash "$source/scripts/package.sh" >"$work/package.out" 2>&1 ||
    fail "scripts/package.sh failed: $(cat "$work/package.out")"
done
[ -f "$msi" ] && [ -f "$older" ] || fail "no $msi or no $older"
msi_win="$(winepath -w "$msi")"
older_win="$(winepath -w "$older")"
ok "TavroUtility-$version.msi and TavroUtility-$older_version.msi built"

phase "silent install"
msiexec_run 0 "" /i "$msi_win" /qn
check_installed
[ ! -e "$program_dir/uninstall.exe" ] && [ ! -e "$program_dir/TavroMsiActions.dll" ] ||
  fail "the NSIS uninstaller or the package's custom actions are installed"
expect_value "$language_key" Language Korean
check acl || fail "the language key's permissions"
check user-write || fail "a standard user's access to the language key"
code="$(products)"
entry="$(entry_key "$code")"
expect_value "$entry" DisplayName "$product"
expect_value "$entry" DisplayVersion "$version"
expect_value "$entry" Publisher "Harlun Electronics"
expect_value "$entry" InstallLocation "$program_dir_win\\"
expect_value "$entry" HelpLink "$program_dir_win\\UserGuide.html"
expect_value "$entry" URLInfoAbout "$program_dir_win\\UserGuide.html"
expect_value "$entry" NoModify 0x1
expect_value "$entry" NoRepair 0x1
! key_exists "$uninstall_key" || fail "the package wrote the NSIS setup program's entry $uninstall_key"
# The entry's icon: Windows Installer keeps the package's icon and shows it (ProductIcon).
icon="$(w "$check_exe" msi-icon "$code" | tr -d '\r')"
cmp -s "$(winepath -u "$icon")" "$source/resources/TavroUtility.ico" || fail "the entry's icon '$icon' is not the program's"
ok "files, shortcuts, language key and its rights, and the Apps & Features entry ($code) are in place"

phase "the installed program, started from its shortcut, and against the simulated controller"
check window "$(menu_win)\\$product.lnk" "$program_dir_win" || fail "the program's window"
check connect "$program_dir_win" || fail "the installed program against the simulated controller"

phase "the NSIS setup program refuses beside the package"
setup_rc="$(check exit-code "\"$(winepath -w "$setup")\" /S" | tr -d '\r' | tail -1)"
[ "$setup_rc" = 1638 ] || fail "the NSIS setup program beside the package ended with exit code $setup_rc, expected 1638"
! key_exists "$uninstall_key" && [ ! -e "$program_dir/uninstall.exe" ] || fail "the NSIS setup program installed beside the package"
check_installed
ok "the NSIS setup program refused beside the package (exit code 1638)"

phase "silent uninstall"
msiexec_run 0 "" /x "$msi_win" /qn
check_nothing_left
ok "everything is gone when msiexec returns"

phase "LANGUAGE= of no language"
msiexec_run 1603 "LANGUAGE=Klingon names no language" /i "$msi_win" /qn LANGUAGE=Klingon
check_nothing_left
ok "LANGUAGE=Klingon was refused (exit code 1603) and changed nothing"

phase "an upgrade over the older version"
msiexec_run 0 "" /i "$older_win" /qn LANGUAGE=english
expect_value "$language_key" Language English
expect_value "$(entry_key "$(products)")" DisplayVersion "$older_version"
# What a user may have done since: another owner and broad rights on the key (an earlier grant
# taken over), and a firmware file of their own.
check grant-all || fail "cannot give the key an earlier version's grant"
echo own >"$program_dir/firmware/own-image.bin"
# A running tavro-cli holds off the upgrade and the removal. No controller answers in this
# prefix: its search goes on until its time-out.
w "$program_dir/tavro-cli.exe" find --timeout 10 >/dev/null 2>&1 &
cli_pid=$!
check running 20 || fail "tavro-cli holds no running mark"
msiexec_run 1603 "$running_reason" /i "$msi_win" /qn
msiexec_run 1603 "$running_reason" /x "$older_win" /qn
wait $cli_pid
expect_value "$(entry_key "$(products)")" DisplayVersion "$older_version"
[ -f "$program_dir/TavroUtility.exe" ] && [ -f "$program_dir/firmware/own-image.bin" ] ||
  fail "the refused upgrade or removal changed the program folder: $(files_below "$program_dir")"
ok "the upgrade and the removal were refused while tavro-cli ran (exit code 1603), nothing was changed"
msiexec_run 0 "" /i "$msi_win" /qn
check_installed firmware/own-image.bin
expect_value "$(entry_key "$(products)")" DisplayVersion "$version"
expect_value "$language_key" Language English
check acl || fail "the upgrade left the earlier owner or rights on the language key"
ok "the upgrade replaced the older version, kept the language choice and the users' file, and reset the key's rights"
msiexec_run 1603 "LATERVERSIONFOUND = {" /i "$older_win" /qn
check_installed firmware/own-image.bin
expect_value "$(entry_key "$(products)")" DisplayVersion "$version"
ok "the older version was refused over the newer (exit code 1603)"
msiexec_run 0 "" /x "$msi_win" /qn
[ "$(files_below "$program_dir")" = "firmware/own-image.bin" ] ||
  fail "the program folder should hold only the users' firmware file: $(files_below "$program_dir")"
rm -rf "$program_dir"
check_nothing_left
ok "the uninstall kept the users' firmware file and removed the rest"

phase "the package refuses beside the NSIS setup program's installation"
w "$setup" /S || fail "the NSIS setup program failed"
msiexec_run 1603 "NSISINSTALLATION = C:" /i "$msi_win" /qn
[ -z "$(products)" ] || fail "the package installed beside the NSIS setup program's installation"
[ -f "$program_dir/uninstall.exe" ] || fail "the refused package changed the NSIS installation"
ok "the package was refused beside the NSIS installation (exit code 1603)"
# Its silent uninstall command returns when everything is gone, the uninstaller included.
check run "$(reg_value "$uninstall_key" QuietUninstallString)" || fail "the NSIS silent uninstall command failed"
! key_exists "$uninstall_key" || fail "the NSIS silent uninstall command returned before it removed $uninstall_key"
check_nothing_left
ok "the NSIS silent uninstall command returned when the files, the uninstaller and the keys were gone"

echo "MSI test passed in $((SECONDS - started)) s"
