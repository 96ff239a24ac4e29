#!/usr/bin/env bash
# Builds the fuzz targets natively with clang (libFuzzer + ASan + UBSan) and runs each one.
#   scripts/fuzz.sh            a short run of every target (part of the test command)
#   FUZZ_SECONDS=600 scripts/fuzz.sh    a long run
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-5}"
CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
status=0
for target in $(cd "$build" && ls fuzz_* 2>/dev/null); do
  [ -x "$build/$target" ] || continue
  corpus="$root/fuzz/corpus/${target#fuzz_}"
  work="$build/corpus-${target#fuzz_}"
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  if "$build/$target" -max_total_time="$seconds" -print_final_stats=1 "$work" >"$build/$target.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $target: ok, $runs executions in ${seconds}s"
  else
    echo "fuzz $target: FAILED (log: $build/$target.log)"
    tail -30 "$build/$target.log"
    status=1
  fi
done
exit $status
