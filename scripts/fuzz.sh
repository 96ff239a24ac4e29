#!/usr/bin/env bash
# Builds the fuzz targets natively with clang (libFuzzer + ASan + UBSan) and runs each one.
#   scripts/fuzz.sh                         a short run of every target (part of the test command)
#   FUZZ_SECONDS=600 scripts/fuzz.sh        a long run of every target, by time
#   FUZZ_RUNS=100000000 FUZZ_WORKERS=4 FUZZ_TARGETS=fuzz_frame_pump FUZZ_GROW=1 scripts/fuzz.sh
#                                           a long run to a number of executions per target
# FUZZ_RUNS       executions per target, shared out among the workers (instead of FUZZ_SECONDS)
# FUZZ_WORKERS    processes per target on one corpus (each picks up what the others find);
#                 the machine is shared, so keep the total of fuzz processes at 4 or fewer
# FUZZ_TARGETS    the targets to run (default: all)
# FUZZ_GROW=1     merges what the run found into fuzz/corpus/<target>, minimised, so that the
#                 next run starts from it
# FUZZ_ARGS       further libFuzzer flags, e.g. "-entropic=0 -reload=30" for long runs: with a
#                 large corpus the entropic schedule's bookkeeping and the corpus re-reading
#                 of every second cost more than the target itself
# Every run starts from the corpus kept in the repository (fuzz/corpus/<target>) plus what
# earlier runs in the same build folder found.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-5}"
runs="${FUZZ_RUNS:-}"
workers="${FUZZ_WORKERS:-1}"
CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
# FUZZ_BUILD_ONLY=1: the targets are built and not run (scripts/test.sh builds them before the
# suites start, so that the short run among them compiles nothing).
[ "${FUZZ_BUILD_ONLY:-0}" != 1 ] || exit 0

# Longest input per target: long enough for several of its largest units (a reply frame is
# at most 139 bytes, a language value or a backup file a few hundred characters to 2 KB).
max_len_of() {
  case "$1" in
    fuzz_frame_pump|fuzz_command_line) echo 1024 ;;
    fuzz_lang_text|fuzz_backup_file) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

executions() { grep -o 'stat::number_of_executed_units: *[0-9]*' "$1" | grep -o '[0-9]*$' || echo 0; }

status=0
targets="${FUZZ_TARGETS:-$(find "$build" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x -printf '%f\n' | sort)}"
for target in $targets; do
  [ -x "$build/$target" ] || { echo "fuzz $target: no such target"; status=1; continue; }
  name="${target#fuzz_}"
  corpus="$root/fuzz/corpus/$name"
  work="$build/corpus-$name"
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  limit=(-max_total_time="$seconds")
  what="${seconds}s"
  # Each worker makes its share, rounded up, so that together they make at least FUZZ_RUNS.
  [ -z "$runs" ] || { limit=(-runs=$(((runs + workers - 1) / workers))); what="a run of $runs"; }
  started=$SECONDS
  pids=()
  for ((w = 0; w < workers; w++)); do
    # shellcheck disable=SC2086
    "$build/$target" "${limit[@]}" -max_len="$(max_len_of "$target")" -print_final_stats=1 ${FUZZ_ARGS:-} \
      -artifact_prefix="$build/$target-" "$work" >"$build/$target.$w.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  total=0
  for ((w = 0; w < workers; w++)); do total=$((total + $(executions "$build/$target.$w.log"))); done
  if [ $failed = 0 ]; then
    echo "fuzz $target: ok, $total executions ($what, $workers worker(s), $((SECONDS - started)) s), corpus $(ls "$work" | wc -l) units"
  else
    echo "fuzz $target: FAILED (logs: $build/$target.*.log)"
    for ((w = 0; w < workers; w++)); do tail -30 "$build/$target.$w.log"; done
    status=1
  fi
  if [ "${FUZZ_GROW:-0}" = 1 ] && [ $failed = 0 ]; then
    mkdir -p "$corpus"
    before=$(ls "$corpus" | wc -l)
    "$build/$target" -merge=1 -max_len="$(max_len_of "$target")" "$corpus" "$work" >"$build/$target.merge.log" 2>&1
    echo "fuzz $target: repository corpus $before -> $(ls "$corpus" | wc -l) units"
  fi
done
exit $status
