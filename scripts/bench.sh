#!/usr/bin/env bash
# The benchmarks of the whole program, in one run, each figure beside a bare window (a
# minimal Win32 program with one dialog, bench/BareWindow.cpp) under the same Wine where that
# applies (bench/AppBench.cpp): start-up (spawn to the window painted with its texts, both
# started alternately, with the steps of the program's own start-up trace), processor time and
# thread switches at rest (not connected) and connected and idle, the program's and the
# prefix's wineserver's, memory after connecting; the connect on the screen and by the controls'
# state, beside the status reply's last byte and the settings page's paint floor; and firmware
# upload against its line time. Each figure is printed beside its aim with "met" or "not met".
# The load average is printed at the start, after the connects and at the end.
# About five minutes.
#   bash scripts/bench.sh
#   bash scripts/bench.sh --startups 9 --connects 20 --idle-seconds 120
# Options: --startups N (5), --start-traces N (3), --rest-seconds S (20), --connects N (10 of
# each kind), --paint-floors N (10), --idle-seconds S (60), --skip-upload, --apply-traces N (3).
# It builds and runs in BUILD_DIR (default build-soak) with that folder's Wine prefix and X
# server (scripts/dev-test.sh, which sets them up with scripts/lib/wine-env.sh); COM100-101 of
# that prefix are used, so never at the same time as scripts/soak.sh in the same folder. The
# machine is printed first, for BENCHMARKS.md.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$root/build-soak}"
echo "[bench] machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(wine --version 2>/dev/null)"
exec bash "$root/scripts/dev-test.sh" tavro_bench "$@"
