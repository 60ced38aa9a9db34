#!/usr/bin/env bash
# Cross-compiles the helper, the platform layer and its tests for 64-bit Windows
# with mingw-w64, so the Win32 code is compiled on every run. A compile error fails the run.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$root/build/win"
start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake" \
  -DVELNOR_BUILD_APP=OFF -DVELNOR_BUILD_TESTS=ON -DVELNOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VELNOR_JOBS:-$(nproc)}" --target velnor_platform VelnorHelperService helper_core_stub test_platform test_service test_helper_e2e test_native_pipe test_runner_resources test_core_pipe_owner
echo "windows-build: done in $(( $(date +%s) - start ))s"
