#!/usr/bin/env bash
# Install test: build the setup program signed with a throwaway certificate and check every
# signature and version resource, install it silently under Wine, check the files, the guides,
# the shortcuts (program, guide, console), the registry and the Users group's rights on the
# language key, start the installed program from its shortcut and see its window in Korean,
# close it, see a running tavro-cli hold the setup program off, uninstall silently and check
# that nothing is left; then a silent install with /LANG=English, an upgrade over an earlier
# version's broad grant (taken over by a user) and file list (the files it no longer ships go;
# not through wildcards nor links leading outside), /LANG= on an upgrade and with a name of no
# language, the silent uninstall command that waits, leaves no uninstaller and leaves what it
# did not make, the checksums of the release, and a program folder
# outside Program Files (its own protected DACL) and one that is a link (refused).
#   install_test.sh <install_check.exe> <build folder> <source folder>
# Needs WINEPREFIX (an initialised prefix) and DISPLAY (an X server) from the environment, as
# scripts/test.sh and scripts/dev-test.sh set them (install_lib.sh). Exit 0: passed; 77: the
# build has no program to install; anything else: failed.
set -uo pipefail

check_exe="$1"
build="$2"
source="$3"

. "$(dirname "${BASH_SOURCE[0]}")/install_lib.sh"

shortcut="$start_menu/$product.lnk"
shortcut_win="$start_menu_win\\$product.lnk"
guide_shortcut="$start_menu/$product User Guide.lnk"
console_shortcut="$start_menu/$product Console.lnk"
file_list="$program_dir/setup-files.lst"
work="$build/tests/install/run"
dist="$work/dist"
stage="$dist/stage/TavroUtility-$version"
setup="$dist/TavroUtility-$version-setup.exe"

phase "leftovers of an earlier run in this prefix"
remove_leftovers
rm -rf "$program_dir" "$shortcut" "$guide_shortcut" "$console_shortcut" "$data_dir" "$work"
for key in "$language_key" "$uninstall_key"; do
  key_exists "$key" && w reg delete "$key" /f >/dev/null 2>&1
done

phase "build the setup program, signed with a throwaway certificate"
command -v openssl >/dev/null || fail "openssl is missing: run scripts/setup.sh"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing: run scripts/setup.sh"
signing="$work/signing"
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=TavroUtility install test (throwaway)" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$signing/key.pem" -out "$signing/cert.pem" >/dev/null 2>&1 || fail "openssl made no certificate"
# Without a certificate a program stays as it is, and the build says so loudly.
echo unsigned >"$signing/unsigned.exe"
env -u TAVRO_SIGN_CERT -u TAVRO_SIGN_KEY -u TAVRO_SIGN_PKCS12 bash "$source/scripts/sign.sh" "$signing/unsigned.exe" \
  >"$signing/unsigned.out" 2>"$signing/unsigned.err" || fail "sign.sh without a certificate failed"
[ "$(cat "$signing/unsigned.exe")" = unsigned ] || fail "sign.sh without a certificate changed the file"
grep -q "WARNING: UNSIGNED: $signing/unsigned.exe" "$signing/unsigned.err" ||
  fail "sign.sh without a certificate gave no warning on standard error: '$(cat "$signing/unsigned.out" "$signing/unsigned.err")'"
ok "without a certificate sign.sh leaves the program unsigned and warns: $(cat "$signing/unsigned.err")"
TAVRO_SIGN_CERT="$signing/cert.pem" TAVRO_SIGN_KEY="$signing/key.pem" \
  DIST_DIR="$dist" BUILD_DIR="$build" TAVRO_PACKAGE_NO_BUILD=1 bash "$source/scripts/package.sh" 2>"$work/package.err" ||
  fail "scripts/package.sh failed: $(cat "$work/package.err")"
! grep -q UNSIGNED "$work/package.err" || fail "a signed release warns that it is unsigned: $(cat "$work/package.err")"
[ -f "$setup" ] || fail "no $setup"
[ -f "$dist/TavroUtility-$version-portable.zip" ] || fail "no portable zip"
[ -f "$dist/TavroUtility-$version.msi" ] || fail "no Windows Installer package"
ok "setup program, Windows Installer package and portable zip built"
# The checksums beside them name exactly the three and hold.
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')" = \
  "TavroUtility-$version-portable.zip TavroUtility-$version-setup.exe TavroUtility-$version.msi " ] ||
  fail "SHA256SUMS does not name the setup program, the package and the zip: $(cat "$dist/SHA256SUMS")"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the release files"
ok "SHA256SUMS holds the sums of the setup program, the package and the zip"

# Every program of the release: the staged programs, the helper, the setup program (and, once
# installed, the uninstaller that the setup program writes).
verify_signature() {
  osslsigncode verify -CAfile "$signing/cert.pem" -in "$1" >"$signing/verify.log" 2>&1 ||
    fail "the signature of $1 does not verify:
$(tail -5 "$signing/verify.log")"
}
shipped_programs=("$setup" "$dist/stage/TavroKeyAccess.exe" "$dist/stage/TavroFolderAccess.exe")
while IFS= read -r f; do shipped_programs+=("$f"); done < <(find "$stage" -iname '*.exe' | LC_ALL=C sort)
[ ${#shipped_programs[@]} -ge 5 ] || fail "expected the setup program, the two helpers, TavroUtility.exe and tavro-cli.exe: ${shipped_programs[*]}"
for f in "${shipped_programs[@]}"; do
  verify_signature "$f"
  check version "$(winepath -w "$f")" "$version" || fail "the version resource of $f"
done
# The check itself: a program changed after signing must not verify.
cp "$setup" "$signing/changed.exe"
printf 'X' | dd of="$signing/changed.exe" bs=1 seek=4096 conv=notrunc status=none
! osslsigncode verify -CAfile "$signing/cert.pem" -in "$signing/changed.exe" >/dev/null 2>&1 ||
  fail "a changed setup program still verifies"
# The Windows Installer package's custom actions (a DLL without a version resource).
verify_signature "$dist/stage/TavroMsiActions.dll"
ok "${#shipped_programs[@]} programs are signed and carry version $version, and so is the package's TavroMsiActions.dll; a changed one fails to verify"

# The guides, as pages beside the program, with the screenshots inside the user guide.
for page in UserGuide.html tavro-cli.html; do
  [ -s "$stage/$page" ] || fail "no $page in the program folder"
done
grep -q '<title>ZARVIK ZE-FO.R3 Utility: user guide</title>' "$stage/UserGuide.html" || fail "UserGuide.html has no title"
grep -q 'id="1-installing"' "$stage/UserGuide.html" || fail "UserGuide.html lacks the guide's sections"
! grep -q 'src="docs/' "$stage/UserGuide.html" || fail "UserGuide.html links its screenshots instead of holding them"
grep -q 'src="data:image/png' "$stage/UserGuide.html" || fail "UserGuide.html shows no screenshot"
grep -q 'tavro-cli' "$stage/tavro-cli.html" || fail "tavro-cli.html is not the console companion's guide"
ok "the user guide (with its screenshots) and the console companion's guide are pages of the program folder"
# The firmware folder holds firmware images and the users' note only: no sources, no sample.
stray="$(cd "$stage/firmware" && find . -type f ! -name README.txt ! -iname '*.bin' -o -type f -iname '*simulator*')"
[ -z "$stray" ] || fail "the firmware folder ships files that are no firmware for users: $stray"
ok "the firmware folder ships no sources and no simulator image"
# The zip holds the same program folder as the installer.
zip_list="$(zip -sf "$dist/TavroUtility-$version-portable.zip" | sed -n 's/^  //p' | grep -v '/$' |
  LC_ALL=C sort)"
stage_list="$(cd "$dist/stage" && find "TavroUtility-$version" -type f | LC_ALL=C sort)"
[ "$zip_list" = "$stage_list" ] || fail "the portable zip does not hold the program folder"
ok "the portable zip holds the program folder"

install_silently() {
  w "$setup" /S "$@"
  local rc=$?
  [ $rc -ne 2 ] || fail "the setup program cancelled (exit code 2): is a window titled \"$product\" still open?"
  [ $rc -eq 0 ] || fail "the setup program ended with exit code $rc"
}
uninstall_silently() {
  w "$program_dir/uninstall.exe" /S
  local rc=$?
  [ $rc -eq 0 ] || fail "the uninstaller ended with exit code $rc"
}
# check_installed_files [files of the users' own, relative to the program folder]
check_installed_files() {
  local installed expected
  installed="$(files_below "$program_dir")"
  expected="$( (files_below "$stage"; echo uninstall.exe; echo setup-files.lst; printf '%s\n' "$@") |
    sed '/^$/d' | LC_ALL=C sort)"
  [ "$installed" = "$expected" ] || fail "installed files differ from the program folder:
$(diff <(echo "$expected") <(echo "$installed"))"
  while IFS= read -r f; do
    cmp -s "$stage/$f" "$program_dir/$f" || fail "$f differs from the packed one"
  done < <(files_below "$stage")
  # The list of what was installed names exactly the packed files.
  [ "$(iconv -f UTF-16LE -t UTF-8 "$file_list" | tr -d '\r' | tr '\\' / | LC_ALL=C sort)" = "$(files_below "$stage")" ] ||
    fail "setup-files.lst does not list the installed files"
  [ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
  [ -f "$guide_shortcut" ] || fail "no Start-menu shortcut $guide_shortcut"
  [ -f "$console_shortcut" ] || fail "no Start-menu shortcut $console_shortcut"
}
check_keys_gone() {
  [ ! -e "$shortcut" ] || fail "the shortcut is left"
  [ ! -e "$guide_shortcut" ] || fail "the guide's shortcut is left"
  [ ! -e "$console_shortcut" ] || fail "the console's shortcut is left"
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
for helper in TavroKeyAccess.exe TavroFolderAccess.exe; do
  [ ! -e "$program_dir/$helper" ] || fail "the setup program's helper $helper is installed"
done
ok "program, language files, firmware folder, licence, guides, uninstaller and shortcuts are in place"
verify_signature "$program_dir/uninstall.exe"
check version "$program_dir_win\\uninstall.exe" "$version" || fail "the uninstaller's version resource"
ok "the installed uninstaller is signed and carries version $version"

phase "the Start menu's guide and console"
check shortcut "$start_menu_win\\$product User Guide.lnk" "$program_dir_win\\UserGuide.html" "" ||
  fail "the guide's shortcut"
check shortcut "$start_menu_win\\$product Console.lnk" 'C:\windows\system32\cmd.exe' \
  "/k \"$program_dir_win\\tavro-console.cmd\"" || fail "the console's shortcut"
# What the console's command file leaves behind for the commands typed after it: the program
# folder on the PATH, the user's documents folder (where the shell keeps it, here moved
# elsewhere) as the working folder.
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
documents_before="$(reg_value "$shell_folders" Personal)"
[ -n "$documents_before" ] || fail "the prefix has no documents folder in $shell_folders"
w reg add "$shell_folders" /v Personal /t REG_EXPAND_SZ /d '%USERPROFILE%\Moved Documents' /f >/dev/null ||
  fail "cannot move the documents folder"
moved_documents="$(w cmd /c echo '%USERPROFILE%' | tr -d '\r')\\Moved Documents"
mkdir -p "$(winepath -u "$moved_documents")"
probe="$work/console-probe.cmd"
printf '@echo off\r\ncall "%s\\tavro-console.cmd" >nul\r\ncd >"%%~dp0console-probe.txt"\r\ntavro-cli --version >>"%%~dp0console-probe.txt"\r\n' \
  "$program_dir_win" >"$probe"
w cmd /c "$(winepath -w "$probe")" >/dev/null 2>&1
w reg add "$shell_folders" /v Personal /t REG_EXPAND_SZ /d "$documents_before" /f >/dev/null ||
  fail "cannot move the documents folder back"
rmdir "$(winepath -u "$moved_documents")" 2>/dev/null
probe_out="$(tr -d '\r' <"$work/console-probe.txt" 2>/dev/null)"
[ "$probe_out" = "$moved_documents
tavro-cli $version" ] || fail "the console starts in '$(sed -n 1p <<<"$probe_out")' (expected '$moved_documents') and tavro-cli answers '$(sed -n 2p <<<"$probe_out")'"
ok "the console starts in the user's documents folder with tavro-cli on its PATH"

phase "registry"
expect_value "$language_key" Language Korean
expect_value "$uninstall_key" DisplayName "$product"
expect_value "$uninstall_key" DisplayVersion "$version"
expect_value "$uninstall_key" Publisher "Harlun Electronics"
expect_value "$uninstall_key" UninstallString "\"$program_dir_win\\uninstall.exe\""
expect_value "$uninstall_key" QuietUninstallString "\"C:\\windows\\system32\\cmd.exe\" /c \"\"$program_dir_win\\uninstall.exe\" /S _?=$program_dir_win& if not errorlevel 1 (del /f /q \"$program_dir_win\\uninstall.exe\" 2>nul & rmdir \"$program_dir_win\" 2>nul & exit 0)\""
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
  # The silent uninstall command of Apps & Features gives the uninstaller's exit code and
  # removes nothing, its uninstaller included.
  check run "$(reg_value "$uninstall_key" QuietUninstallString)"
  uninstall_rc=$?
  wait $cli_pid
  [ $rc -eq 2 ] || fail "the setup program ran over a running tavro-cli (exit code $rc, expected 2)"
  ok "the setup program cancelled while tavro-cli ran (exit code 2)"
  [ $uninstall_rc -eq 2 ] || fail "the silent uninstall command ran over a running tavro-cli (exit code $uninstall_rc, expected 2)"
  ok "the silent uninstall command cancelled while tavro-cli ran (exit code 2)"
  check_installed_files
else
  echo "skipped: this build ships no tavro-cli.exe"
fi

phase "silent uninstall"
uninstall_silently
wait_until_gone "$program_dir" "$uninstall_key" "$data_dir" || fail "still there 30 s after the uninstall:
$(ls -R "$program_dir" "$data_dir" 2>/dev/null; key_exists "$uninstall_key" && echo "$uninstall_key")"
check_keys_gone
ok "program folder, shortcuts, data folder, uninstall entry and keys are gone"

phase "a silent install with /LANG=English"
install_silently /LANG=English
expect_value "$language_key" Language English
check_installed_files
ok "/LANG=English stored English"

phase "upgrade over an installation with an earlier version's grant and file list"
# An earlier version gave the Users group full access to the key; the upgrade narrows it.
check grant-all || fail "cannot make an earlier version's grant"
# Files that the earlier version installed and this one no longer ships, in its list; a name
# that leads out of the program folder, which must be ignored; a firmware file of the users'.
mkdir -p "$program_dir/old folder/deeper"
echo old >"$program_dir/old-notes.txt"
echo old >"$program_dir/old folder/deeper/old.dll"
outside="$WINEPREFIX/drive_c/Program Files/outside-the-program-folder.txt"
echo keep >"$outside"
echo own >"$program_dir/firmware/own-image.bin"
# Wildcard lines, which the setup program's Delete would have taken as patterns matching the
# users' firmware file; a folder and a file inside the program folder that are links leading
# out of it (Wine makes no junctions: Unix symbolic links stand in for them), and a link that
# stays inside, through which a listed file goes.
link_target="$WINEPREFIX/drive_c/outside-the-program-folder"
mkdir -p "$link_target" "$program_dir/old inside"
echo keep >"$link_target/victim.dll"
echo keep >"$link_target/victim-file.dll"
echo old >"$program_dir/old inside/reached.dll"
ln -sfn "$link_target" "$program_dir/linked"
ln -sfn "$link_target/victim-file.dll" "$program_dir/linked-file.dll"
ln -sfn "old inside" "$program_dir/linked inside"
printf '%s\r\n' 'old-notes.txt' 'old folder\deeper\old.dll' '..\outside-the-program-folder.txt' 'firmware\*' \
  'firmware\own-image.bi?' '*' 'linked\victim.dll' 'linked-file.dll' 'linked inside\reached.dll' |
  iconv -f UTF-8 -t UTF-16LE >>"$file_list"
install_silently
expect_value "$language_key" Language English
[ ! -e "$program_dir/old-notes.txt" ] && [ ! -e "$program_dir/old folder" ] && [ ! -e "$program_dir/old inside/reached.dll" ] ||
  fail "the upgrade left files of the earlier version's list: $(ls "$program_dir")"
[ -f "$outside" ] || fail "the upgrade removed a file outside the program folder"
[ -f "$program_dir/firmware/own-image.bin" ] || fail "a wildcard line of the earlier version's list removed the users' firmware file"
[ -f "$link_target/victim.dll" ] || fail "the upgrade removed a file outside the program folder through a linked folder"
[ -f "$link_target/victim-file.dll" ] || fail "the upgrade removed a file outside the program folder through a linked file"
rm -rf "$outside" "$link_target" "$program_dir/linked" "$program_dir/linked-file.dll" "$program_dir/linked inside"
rmdir "$program_dir/old inside" 2>/dev/null
check_installed_files firmware/own-image.bin
check acl || fail "the upgrade left the earlier version's owner, grant or entries"
ok "an upgrade keeps the language choice, the users' firmware file and the installed files, removes what it no longer ships (not through wildcards nor links leading outside), and resets the key's owner and DACL"

phase "/LANG= on an upgrade, and a name of no language"
w "$setup" /S /LANG=Klingon
rc=$?
[ $rc -eq 87 ] || fail "/LANG=Klingon ended with exit code $rc, expected 87"
expect_value "$language_key" Language English
check_installed_files firmware/own-image.bin
install_silently /LANG=korean
expect_value "$language_key" Language Korean
ok "/LANG=Klingon is refused (exit code 87) and changes nothing; /LANG=korean on an upgrade stores Korean"

phase "a program folder whose name cmd.exe would read as commands"
w "$setup" /S '/D=C:\Tools&Utilities\ZARVIK'
rc=$?
[ $rc -eq 87 ] || fail "the folder 'C:\Tools&Utilities\ZARVIK' ended with exit code $rc, expected 87"
[ ! -e "$WINEPREFIX/drive_c/Tools&Utilities" ] || fail "the refused folder was made"
check_installed_files firmware/own-image.bin
ok "a program folder with '&' in its name is refused (exit code 87) and nothing is written"

phase "the silent uninstall command of Apps & Features waits, with files of the users' own"
mkdir -p "$data_dir/temp" && echo own >"$data_dir/temp/own.txt"
# Something else in the language key: the uninstaller removes its own value and leaves the key.
w reg add "$language_key" /v Planted /d x /f >/dev/null || fail "cannot add a value to the language key"
# It runs the uninstaller in place (_?=), which returns when it is done, and then deletes the
# uninstaller (Windows does not let a running program delete its own file, Wine does) and the
# folder when empty. The folder follows _?= unquoted, spaces and all (a quoted one is not seen,
# and the uninstaller returns at once to run a copy of itself), so the checker starts the line
# exactly as written.
check run "$(reg_value "$uninstall_key" QuietUninstallString)"
rc=$?
[ $rc -eq 0 ] || fail "the silent uninstall command ended with exit code $rc"
! key_exists "$uninstall_key" || fail "the silent uninstall command returned before it removed $uninstall_key"
[ "$(files_below "$program_dir")" = "firmware/own-image.bin" ] ||
  fail "the silent uninstall command returned before it removed the files, uninstall.exe included: $(files_below "$program_dir")"
ok "the silent uninstall command returned when it was done and left no uninstaller"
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

phase "a program folder outside Program Files"
outside_dir="$WINEPREFIX/drive_c/TavroUtilityOutside"
outside_dir_win='C:\TavroUtilityOutside'
rm -rf "$outside_dir"
install_silently "/D=$outside_dir_win"
[ -f "$outside_dir/TavroUtility.exe" ] || fail "nothing installed into $outside_dir_win"
check folder-acl "$outside_dir_win" || fail "the program folder outside Program Files is not protected"
w "$outside_dir/uninstall.exe" /S
wait_until_gone "$outside_dir" "$uninstall_key" || fail "the uninstaller left $outside_dir_win"
w reg delete "$company_key" /f >/dev/null 2>&1
ok "a program folder outside Program Files gets its own protected DACL"
# A program folder outside Program Files that is a link (here a Unix symbolic link to a folder
# elsewhere): its DACL would go wherever it leads, so the setup program stops before it writes
# anything, with the error as its exit code.
link_folder_target="$WINEPREFIX/drive_c/link-folder-target"
mkdir -p "$link_folder_target"
ln -sfn "$link_folder_target" "$WINEPREFIX/drive_c/TavroUtilityLinked"
w "$setup" /S '/D=C:\TavroUtilityLinked'
rc=$?
[ $rc -ne 0 ] && [ $rc -ne 2 ] || fail "the setup program into a program folder that is a link ended with exit code $rc"
[ -z "$(ls -A "$link_folder_target")" ] || fail "the setup program wrote into a program folder that is a link: $(ls -A "$link_folder_target")"
! key_exists "$uninstall_key" || fail "the setup program that refused its folder registered itself"
! key_exists "$language_key" || fail "the setup program that refused its folder wrote the language key"
rm -rf "$WINEPREFIX/drive_c/TavroUtilityLinked" "$link_folder_target"
ok "a program folder outside Program Files that is a link stops the setup program (exit code $rc) before it writes anything"

echo "install test passed in $((SECONDS - started)) s"
