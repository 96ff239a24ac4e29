#!/usr/bin/env bash
# Configures and builds the Windows program and the tests with the mingw-w64 toolchain.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DTAVRO_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
