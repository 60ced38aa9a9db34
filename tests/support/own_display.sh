#!/bin/sh
# Runs a test program on an X server of its own. Scenes that take the keyboard
# focus cannot share a display with other tests: with no window manager the
# window that asked last holds the focus. Xvfb picks a free display number
# itself (-displayfd), so programs started side by side never race for one.
set -u
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' INT TERM
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 +extension GLX +render \
  3>"$dir/display" 2>"$dir/log" &
server=$!
tries=0
until grep -q . "$dir/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 200 ]; then
    echo "own_display: Xvfb did not start" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
