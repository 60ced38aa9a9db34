#!/usr/bin/env bash
# Compiles the Windows sources of the native library (pipe server, pipe
# client) with mingw-w64, so that the Win32 code never rots unseen.
set -euo pipefail
root="$1"
compiler="$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)"
if [ -z "$compiler" ]; then
  echo "native_win: mingw-w64 not installed, skipped"
  exit 0
fi
for source in "$root"/native/*_win.cpp "$root"/native/pipe_path.cpp; do
  # Test programs are compiled for real by the cross build (windows-build.sh).
  case "$source" in *_test_win.cpp) continue ;; esac
  "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
    -D_WIN32_WINNT=0x0A00 -I"$root" "$source"
done
echo "native_win: Windows sources compile"
