#!/usr/bin/env bash
# The fault and soak runs at full length against the real program (tests/soak): 1000
# Connect/Disconnect cycles, 200 line-paced connects on a quiet machine and 200 beside
# stress-ng on every core, 10 minutes of search over three silent ports, 1 hour connected
# and idle, 10 minutes of random bytes at the full line rate, the device node removed
# mid-search and mid-upload (50 and 10 rounds), the controller going silent and coming back
# (20 rounds). About two hours in all; each run prints its "[soak]" figures.
#   bash scripts/soak.sh                                  # everything, long
#   bash scripts/soak.sh --gtest_filter='*Cycles*'        # one run
#   TAVRO_SOAK=short bash scripts/soak.sh                 # the short versions (as in the tests)
# It builds and runs in BUILD_DIR (default build-soak) with that folder's Wine prefix and X
# server (scripts/dev-test.sh, which sets them up with scripts/lib/wine-env.sh). COM100-107 of
# that prefix are used; run one soak or bench at a time per build folder.
#   TAVRO_SOAK_SECONDS=n   length of the timed runs (search, idle, random)
#   TAVRO_SOAK_STRICT=1    the 1 s answer limit also where a disconnect or line noise holds the
#                          window (by default those runs require an answer within 5 s)
#   TAVRO_SOAK_HANDLES=1   the program's handles by object type, in the mid-upload run
#   TAVRO_SOAK_TRACE=1     the program started with /debug, Wine's trace on the error output
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAVRO_SOAK="${TAVRO_SOAK:-long}"
export BUILD_DIR="${BUILD_DIR:-$root/build-soak}"
exec bash "$root/scripts/dev-test.sh" soak_tests "$@"
