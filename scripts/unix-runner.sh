#!/usr/bin/env bash
# Runs the shell scripts that Windows test programs drop into a spool folder, on the Unix
# side, so that they need not start Unix programs themselves (a Unix process started from
# Wine can leave the starting program with a broken standard output). A test writes
# NAME.tmp, renames it to NAME.sh, and waits for the marker the script itself writes.
#   scripts/unix-runner.sh SPOOL_DIR     (runs until killed)
set -u
spool="$1"
mkdir -p "$spool"
while :; do
  for f in "$spool"/*.sh; do
    [ -e "$f" ] || continue
    mv -f "$f" "$f.run" 2>/dev/null || continue
    ( sh "$f.run" >/dev/null 2>&1; rm -f "$f.run" ) &
  done
  sleep 0.01
done
