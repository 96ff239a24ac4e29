#!/usr/bin/env bash
# Runs the shell scripts that Windows test programs drop into a spool folder, on the Unix
# side, so that they need not start Unix programs themselves (a Unix process started from
# Wine can leave the starting program with a broken standard output). A test writes NAME.sh,
# closes it, then writes the empty NAME.go that says the script is whole, and waits for the
# marker the script itself writes. (No rename: Wine's MoveFileEx fails now and then on a busy
# machine, with ERROR_NOT_ENOUGH_MEMORY.)
#   scripts/unix-runner.sh SPOOL_DIR     (runs until killed or until SPOOL_DIR is removed)
#
# The runner sleeps on the folder's inotify events (inotifywait, from inotify-tools): a
# request is served as soon as its rename lands (Wine's MoveFileEx is a rename here), and an
# idle runner starts no process. It looks once a second as well, for an event the kernel
# might have dropped (an overflowing event queue). Without inotifywait it looks every 10 ms,
# waiting in the shell itself on a FIFO that nobody writes.
set -u
spool="$1"
mkdir -p "$spool"
watcher=""
tick=1

# Makes descriptor 3 one that never has input, so that a read with a timeout is a wait.
open_idle() {
  local fifo="$spool/.runner-$$.idle"
  mkfifo "$fifo" 2>/dev/null && exec 3<>"$fifo"
  rm -f "$fifo"
}

serve() {
  local go f
  for go in "$spool"/*.go; do
    [ -e "$go" ] || continue
    mv -f "$go" "$go.run" 2>/dev/null || continue
    f="${go%.go}.sh"
    # What the script starts (a socat pair that outlives it) holds none of the runner's pipes.
    ( exec 3<&-; [ -e "$f" ] && sh "$f" >/dev/null 2>&1; rm -f "$f" "$go.run" ) &
  done
}

trap 'exit 0' TERM INT HUP
trap '[ -z "$watcher" ] || kill "$watcher" 2>/dev/null' EXIT

if command -v inotifywait >/dev/null 2>&1; then
  # Each line wakes the loop, which then looks at the folder itself. inotifywait's own
  # "Watches established." line comes once the watch is set, so the look it causes sees
  # every request written before the watch; each later one comes with an event.
  exec 3< <(exec inotifywait -m -e moved_to -e close_write -e delete_self "$spool" 2>&1)
  watcher=$!
else
  open_idle
  tick=0.01
fi

while [ -d "$spool" ]; do
  serve
  read -r -t "$tick" -u 3 _ && continue
  [ $? -gt 128 ] && continue   # the timeout: look anyway
  if [ -n "$watcher" ]; then
    # inotifywait ended: look every 10 ms from now on.
    watcher=""
    exec 3<&-
    open_idle
    tick=0.01
  else
    sleep "$tick"   # no FIFO could be made here
  fi
done
