# The shell side shared by the install tests (install_test.sh for the NSIS setup program,
# msi_test.sh for the Windows Installer package): sourced after they set check_exe and build.
# Needs WINEPREFIX (an initialised prefix) and DISPLAY (an X server) from the environment, as
# scripts/test.sh and scripts/dev-test.sh set them; exits 77 when the build has no program.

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
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
start_menu_win="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
data_dir="$WINEPREFIX/drive_c/ProgramData/TavroUtility"
language_key='HKLM\SOFTWARE\Harlun Electronics\TavroUtility'
company_key='HKLM\SOFTWARE\Harlun Electronics'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TavroUtility'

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
files_below() { (cd "$1" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# What an earlier run left in this prefix (a lane's prefix serves one test after another): an
# installation by the NSIS setup program or by the Windows Installer package, which would each
# refuse to install beside the other.
remove_leftovers() {
  if [ -f "$program_dir/uninstall.exe" ]; then
    w "$program_dir/uninstall.exe" /S
    wait_until_gone "$program_dir" "$uninstall_key" || true
  fi
  local code
  for code in $(check msi-products "{$TAVRO_MSI_UPGRADE_CODE}" | tr -d '\r'); do
    w msiexec /x "$code" /qn
  done
}
