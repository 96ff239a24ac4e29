#!/usr/bin/env bash
# Checks that every shipped program imports only DLLs that Windows never looks for by the
# search order: the system's known DLLs, and comctl32 for a program whose manifest binds it
# side by side (Common-Controls 6). Anything else would be taken from the program's folder
# first (a portable zip unpacked in Downloads beside a planted DLL).
#   check-imports.sh <objdump> <program.exe>...
set -euo pipefail
objdump="$1"; shift
# The known DLLs of Windows 7 and later that these programs may import. (What only some
# actions need, such as the common dialogs, is loaded from the system folder at its first use
# and imported by none of them, so that the program starts without it.)
known="ADVAPI32.DLL GDI32.DLL KERNEL32.DLL MSVCRT.DLL USER32.DLL"
status=0
for exe in "$@"; do
  allowed="$known"
  if grep -aq 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$exe"; then
    allowed="$allowed COMCTL32.DLL"
  fi
  imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:lower:]' '[:upper:]' | sort -u)
  [ -n "$imports" ] || { echo "$(basename "$exe"): no import table read"; status=1; continue; }
  for dll in $imports; do
    case " $allowed " in
      *" $dll "*) ;;
      *) echo "$(basename "$exe") imports $dll, which Windows would look for by the search order"; status=1 ;;
    esac
  done
  echo "$(basename "$exe"): $(echo $imports)"
done
exit $status
