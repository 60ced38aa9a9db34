#!/usr/bin/env bash
# Runs the Windows test programs of the cross build (windows-build.sh) under
# Wine, in a fresh prefix inside the build folder. A failing test fails the run.
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="$root/build/win"
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
  echo "windows-tests: Wine is not installed (package wine64)" >&2
  exit 1
fi
start=$(date +%s)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko download prompts, no windows: the tests are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

stop_wineserver() { "$(dirname "$wine")/wineserver" -k 2>/dev/null || true; }
stop_wineserver
rm -rf "$WINEPREFIX"
trap stop_wineserver EXIT
"$wine" wineboot --init >/dev/null 2>&1
# A loaded machine can take longer than the 10 seconds Wine's service manager
# waits for a service to start (Wine reads this value as text, when its service
# manager starts: hence the restart).
"$wine" reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_SZ /d 120000 /f >/dev/null 2>&1
stop_wineserver
booted=$(date +%s)

status=0
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "${VELNOR_JOBS:-$(nproc)}" || status=$?
echo "windows-tests: prefix $(( booted - start ))s, tests $(( $(date +%s) - booted ))s"
exit "$status"
