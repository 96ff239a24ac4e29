#!/usr/bin/env bash
# The benchmarks of the whole program, in one run, each figure printed with its limit and the
# ratio figure / limit (bench/AppBench.cpp): start-up, connect latency against the line time
# of the identity, settings and status exchanges, firmware upload of a 32 KiB image against
# its line time, idle cost in percent of one core over 60 s. About three minutes.
#   bash scripts/bench.sh
#   bash scripts/bench.sh --connects 20 --idle-seconds 120
# Options: --startups N (5), --connects N (10), --idle-seconds S (60), --skip-upload.
# It builds and runs in BUILD_DIR (default build-soak) with that folder's Wine prefix and X
# server (scripts/dev-test.sh, which sets them up with scripts/lib/wine-env.sh); COM100-101 of
# that prefix are used, so never at the same time as scripts/soak.sh in the same folder. The
# machine is printed first, for BENCHMARKS.md.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build-soak}"
echo "[bench] machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(wine --version 2>/dev/null)"
exec bash "$root/scripts/dev-test.sh" tavro_bench "$@"
