#!/usr/bin/env bash
# Installs every Debian package the project needs (lists in scripts/deps/*.txt).
# Runs apt only when something is missing, so repeated runs are quick.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t wanted < <(cat "$here"/deps/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
# A package listed with "# command: <name>" stands for that command: it is
# installed only when no such command is on the PATH (a Node.js from elsewhere
# is kept, and Debian's npm is not laid over it).
declare -A stands_for=()
while read -r pkg cmd; do
  stands_for[$pkg]=$cmd
done < <(cat "$here"/deps/*.txt | sed -n -E 's/^[[:space:]]*([^[:space:]#]+)[[:space:]]*#[[:space:]]*command:[[:space:]]*([^[:space:]]+).*/\1 \2/p')
missing=()
for pkg in "${wanted[@]}"; do
  if [ -n "${stands_for[$pkg]:-}" ] && command -v "${stands_for[$pkg]}" >/dev/null 2>&1; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#wanted[@]} packages present"
  exit 0
fi

echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
