#!/usr/bin/env bash
# Compiles, for 64-bit Windows with mingw-w64 against Qt's headers (syntax
# only), every source of the app that has Windows code of its own, so that the
# Windows branches of the app never rot unseen. Runs after the main build,
# whose generated headers it uses.
set -euo pipefail
root="$1"
compiler="$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)"
if [ -z "$compiler" ]; then
  echo "app_win: mingw-w64 not installed, skipped"
  exit 0
fi
start=$(date +%s)
qt="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)"
# Only the header-only libraries that the app includes; the system's own
# include folder would bring Linux's C library in.
shim="$(mktemp -d)"
trap 'rm -rf "$shim"' EXIT
ln -s /usr/include/nlohmann "$shim/nlohmann"
mapfile -t sources < <(cd "$root" && grep -rlE '_WIN32|Q_OS_WIN' --include='*.cpp' app | sort)
mapfile -t headers < <(cd "$root" && grep -rlE '_WIN32|Q_OS_WIN' --include='*.h' app | sort)
for header in "${headers[@]}"; do
  # A header with Windows code is compiled through the sources that include it.
  mapfile -t -O "${#sources[@]}" sources < <(cd "$root" && grep -rlF "\"${header#app/}\"" --include='*.cpp' app | sort)
done
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)
printf '%s\n' "${sources[@]}" | (cd "$root" && xargs -P "${VELNOR_JOBS:-$(nproc)}" -I{} \
  "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
    -D_WIN32_WINNT=0x0A00 -DQT_NO_KEYWORDS -DVELNOR_COMPANY_NAME='"Velnor"' -DVELNOR_PRODUCT_NAME='"VelnorVPN"' \
    -DVELNOR_VERSION='"0"' -Iapp -I. -I"$root/build/test/generated" -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtNetwork" \
    -isystem "$qt/QtConcurrent" -isystem "$qt/QtGui" -isystem "$qt/QtQml" -isystem "$qt/QtQmlIntegration" \
    -isystem "$qt/QtQmlModels" -isystem "$qt/QtQuick" -isystem "$qt/QtOpenGL" -isystem /usr/include/qcoro6 -isystem /usr/include/qcoro6/qcoro -isystem "$shim" {})
echo "app_win: ${#sources[@]} Windows sources of the app compile ($(( $(date +%s) - start ))s)"
