# The Wine environment of the scripts that run the program or its tests: a Wine prefix, a
# private X server on a free display, the Unix runner of the tests (scripts/unix-runner.sh)
# and their clean-up. Sourced, not run:  . "$root/scripts/lib/wine-env.sh"
#
# Everything the functions start is recorded by process id in a state folder of the caller's
# choosing and ended by that id again; nothing is ever looked up or ended by a name pattern.
#   <state>/display          the X display number
#   <state>/xvfb.pid         its X server
#   <state>/unix-runner.pid  the Unix runner
#   <spool>/*.pid            what the tests' scripts started there (socat pairs, stress-ng)
# A run of scripts/test.sh has several lanes, a state folder each (wine_env_lanes_up).

wine_env_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# The environment every Wine call of the project runs with, for the prefix $1. Without Wine's
# debugger a crash the program does not report itself ends the process at once with Wine's
# one-line message, instead of waiting in "winedbg --auto", which can hang without a console
# until a suite's time-out and print nothing.
wine_env_export() {
  export WINEPREFIX="$1"
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
  export WINEARCH=win64
}

# Makes the prefix $WINEPREFIX when it does not exist and starts its server, which stays
# until wine_env_stop ends it. Returns 0 when the prefix was made.
wine_env_prefix() {
  local made=1
  if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >/dev/null 2>&1
    # wineboot returns while its display-less desktop process still runs; let that server end
    # before the persistent one starts, or every later window would be made on no display.
    timeout 60 wineserver -w || true
    made=0
  fi
  # The server keeps its output to itself (it dumps its objects when a pty it holds hangs up).
  wineserver -p >/dev/null 2>&1 || true
  return $made
}

# A copy of the made and idle prefix $1 as $2, much quicker than making another: the system
# folders (the DLLs, nearly all of a prefix) are hard links, as Wine never writes them once
# the prefix is made; every other file is the copy's own. The copy gets a server of its own
# (a prefix's server is found by the folder's inode, not by its path).
wine_env_prefix_clone() {
  cp -al "$1" "$2" || return 1
  rm -f "$2/wineserver"   # Debian's builds: the name of the first prefix's folder in /tmp
  (cd "$2" && find . \( -path ./drive_c/windows/system32 -o -path ./drive_c/windows/syswow64 \) -prune \
    -o -type f -print0 | xargs -0 -r sh -c 'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh)
}

# Gives the prefix $WINEPREFIX, whose server runs, the display scale $1 in logical pixels per inch
# (96 is 100 %, 144 is 150 %, 192 is 200 %): the value LogPixels of HKCU\Control Panel\Desktop,
# which a Wine program reads when it starts. Programs that run already keep their scale.
wine_env_set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
}

# True when process $1 is alive.
wine_env_alive() {
  [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null
}

# The process id recorded in file $1 (nothing when there is none).
wine_env_pid_of() {
  [ -f "$1" ] && tr -dc '0-9' <"$1"
  return 0
}

# True when the X server recorded in state folder $1 still runs and holds its display.
wine_env_x_running() {
  local n pid
  n="$(wine_env_pid_of "$1/display")"
  pid="$(wine_env_pid_of "$1/xvfb.pid")"
  [ -n "$n" ] && wine_env_alive "$pid" && [ "$(wine_env_pid_of "/tmp/.X$n-lock")" = "$pid" ]
}

# Starts Xvfb on the first free display from $2 (default 90) to $3 (default 599), records it
# in state folder $1 and exports DISPLAY. Its screen is $TAVRO_SCREEN_SIZE (default 1280x1024). A display is free when its lock file names no live
# process; two scripts that pick the same number at once are told apart by the lock, which
# only one X server gets: the other one ends and the next number is tried.
wine_env_x_start() {
  local state="$1" n pid tries
  mkdir -p "$state"
  for n in $(seq "${2:-90}" "${3:-599}"); do
    wine_env_alive "$(wine_env_pid_of "/tmp/.X$n-lock")" && continue
    setsid Xvfb ":$n" -screen 0 "${TAVRO_SCREEN_SIZE:-1280x1024}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
    pid=$!
    for tries in $(seq 100); do
      wine_env_alive "$pid" || break
      [ "$(wine_env_pid_of "/tmp/.X$n-lock")" = "$pid" ] && [ -S "/tmp/.X11-unix/X$n" ] && {
        echo "$n" >"$state/display"
        echo "$pid" >"$state/xvfb.pid"
        export DISPLAY=":$n"
        return 0
      }
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "no free X display for Xvfb" >&2
  return 1
}

# The X server of state folder $1: the running one, else a new one. Returns 0 when it is new.
wine_env_x_ensure() {
  if wine_env_x_running "$1"; then
    export DISPLAY=":$(wine_env_pid_of "$1/display")"
    return 1
  fi
  wine_env_x_start "$1"
}

# Starts the Unix runner of the tests on spool folder $2 (exported as TAVRO_UNIX_SPOOL), unless
# the one recorded in state folder $1 still runs.
wine_env_runner() {
  export TAVRO_UNIX_SPOOL="$2"
  wine_env_alive "$(wine_env_pid_of "$1/unix-runner.pid")" && return 0
  mkdir -p "$1" "$2"
  setsid "$wine_env_root/scripts/unix-runner.sh" "$2" </dev/null >/dev/null 2>&1 &
  echo $! >"$1/unix-runner.pid"
}

# Starts the prefix's desktop process on $DISPLAY now, with its output away from the caller's
# pipe: started by the first window of a test, it would hold that test's output open.
wine_env_desktop() {
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Ends the process groups recorded in the pid files of spool folder $1: the socat pairs and
# processor loads that the tests started there and did not end themselves (a test that died).
wine_env_stop_spool() {
  local f pid
  for f in "$1"/*.pid; do
    [ -e "$f" ] || continue
    pid="$(wine_env_pid_of "$f")"
    # Each was started by setsid, so its process id is its group's.
    [ -n "$pid" ] && { kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; }
    rm -f "$f"
  done
}

# Ends what was started for state folder $1 and prefix $WINEPREFIX: what the tests left, the
# prefix's server (and with it every Wine process of that prefix), the runner, the X server.
wine_env_stop() {
  local state="$1" pid
  [ -n "${TAVRO_UNIX_SPOOL:-}" ] && wine_env_stop_spool "$TAVRO_UNIX_SPOOL"
  [ -n "${WINEPREFIX:-}" ] && { wineserver -k 2>/dev/null || true; }
  pid="$(wine_env_pid_of "$state/unix-runner.pid")"
  wine_env_alive "$pid" && kill "$pid" 2>/dev/null
  pid="$(wine_env_pid_of "$state/xvfb.pid")"
  wine_env_alive "$pid" && kill "$pid" 2>/dev/null
  rm -f "$state/unix-runner.pid" "$state/xvfb.pid" "$state/display"
  return 0
}

# --- Lanes: scripts/test.sh runs independent test suites side by side, each in a lane of its
# own with a prefix, wineserver, X server and Unix runner that no other suite sees (the COM
# port names, the device nodes in the prefix's registry and the windows of one suite never
# meet another's). CTest hands each test a lane (RESOURCE_GROUPS "lanes:1" and the resource
# file that wine_env_lanes_up writes); scripts/wine-run.sh enters it.

# Lane $2 of lanes folder $1: its state folder.
wine_env_lane_dir() {
  echo "$1/$2"
}

# Brings up $2 lanes in folder $1, each with a fresh prefix, and writes $1/resources.json, the
# list of lanes CTest hands out. The first prefix is made by wineboot, the others are its copies.
wine_env_lanes_up() {
  local lanes_dir="$1" count="$2" i dir first ids="" pids=() status=0
  rm -rf "$lanes_dir"
  mkdir -p "$lanes_dir"
  first="$(wine_env_lane_dir "$lanes_dir" 0)/wineprefix"
  mkdir -p "${first%/*}"
  (
    unset DISPLAY
    wine_env_export "$first"
    wineboot -i >/dev/null 2>&1
    # wineboot returns while its display-less desktop process still runs; let that server end
    # before the copies are taken and the persistent servers start.
    timeout 60 wineserver -w || true
  )
  [ -d "$first/drive_c" ] || { echo "wineboot made no prefix in $first" >&2; return 1; }
  # The copies are taken before any server of the lanes runs (a server writes its registry).
  for ((i = 1; i < count; i++)); do
    dir="$(wine_env_lane_dir "$lanes_dir" "$i")"
    mkdir -p "$dir"
    wine_env_prefix_clone "$first" "$dir/wineprefix" &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || status=1; done
  [ "$status" = 0 ] || { echo "the prefix could not be copied for every lane" >&2; return 1; }
  pids=()
  for ((i = 0; i < count; i++)); do
    dir="$(wine_env_lane_dir "$lanes_dir" "$i")"
    (
      wine_env_export "$dir/wineprefix"
      wineserver -p >/dev/null 2>&1 || true
      wine_env_runner "$dir" "$dir/unix-spool"
      wine_env_x_start "$dir" || exit 1
      wine_env_desktop
    ) &
    pids+=($!)
    ids="$ids${ids:+,}{\"id\":\"$i\",\"slots\":1}"
  done
  for i in "${pids[@]}"; do wait "$i" || status=1; done
  [ "$status" = 0 ] || return 1
  printf '{"version":{"major":1,"minor":0},"local":[{"lanes":[%s]}]}\n' "$ids" >"$lanes_dir/resources.json"
}

# Ends every lane in folder $1.
wine_env_lanes_down() {
  local dir
  for dir in "$1"/*/; do
    [ -d "$dir" ] || continue
    dir="${dir%/}"
    (
      wine_env_export "$dir/wineprefix"
      export TAVRO_UNIX_SPOOL="$dir/unix-spool"
      wine_env_stop "$dir"
    )
  done
}

# Takes the environment of the lane that CTest gave this test (CTEST_RESOURCE_GROUP_0_LANES,
# "id:N,slots:1") in lanes folder $TAVRO_LANES; nothing when the test was given none.
wine_env_lane_enter() {
  local given="${CTEST_RESOURCE_GROUP_0_LANES:-}" id dir
  [ -n "$given" ] && [ -n "${TAVRO_LANES:-}" ] || return 0
  id="${given#id:}"
  id="${id%%,*}"
  dir="$(wine_env_lane_dir "$TAVRO_LANES" "$id")"
  wine_env_export "$dir/wineprefix"
  export TAVRO_UNIX_SPOOL="$dir/unix-spool"
  export DISPLAY=":$(wine_env_pid_of "$dir/display")"
  # The prefix's system processes (services, device and plug-and-play hosts) live as long as
  # its persistent server and keep the descriptors of the Wine process that started them: had
  # the lane lost or never got them, this test's first Wine process would start them with the
  # test's output, and CTest would wait for that pipe's end for ever. Started here they get
  # none; when they already run this costs one short Wine start.
  wine_env_desktop
}
