#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Each stage's time, printed at the end (also when a stage fails).
stages=()
stage_start=$(date +%s)
stage_done() {
  local now
  now=$(date +%s)
  stages+=("$(printf '%-28s %5ss' "$1" $((now - stage_start)))")
  stage_start=$now
}
print_stages() {
  echo "test: stage times"
  printf '  %s\n' "${stages[@]}"
}
trap print_stages EXIT
bash "$root/scripts/setup.sh"
stage_done setup
build="$root/build/test"
jobs="${VELNOR_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNOR_SANITIZE=ON -DVELNOR_BUILD_TESTS=ON -DVELNOR_BUILD_BENCH=ON
stage_done configure
cmake --build "$build" -j "$jobs"
stage_done "build (sanitizers)"
for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "test: running $(basename "$extra")"
  bash "$extra" "$root"
  stage_done "$(basename "$extra" .sh)"
done
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# No session bus here: an address that fails at once keeps libdbus from
# forking to start one, a fork that can deadlock the sanitizers' allocator
# in the child when another thread holds its lock.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/velnor-no-session-bus}"
cd "$build"
# -noreset: by default the X server resets whenever its last client leaves,
# and a test that connects during the reset finds no display.
xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX +render -noreset" \
  ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
stage_done tests
