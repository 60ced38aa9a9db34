#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (all, or those named).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="$root/build/bench"
jobs="${VELNOR_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_TESTS=OFF -DVELNOR_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/bin/bench_*; do names+=("$(basename "$exe")"); done
fi
for name in "${names[@]}"; do
  echo "== $name"
  "$build/bin/$name"
done
