#!/usr/bin/env bash
# Runs a command on a private X server (1280x1024, 24 bits, or as many as
# SKYTURN_XVFB_DEPTH says): tests never share a display with each other or with a
# real desktop, so they may run in parallel.
set -euo pipefail
dir=$(mktemp -d)
server=
trap '[ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -rf "$dir"' EXIT

# Starts Xvfb on a free display and waits until a client can reach it. With many
# servers starting and stopping at once, one that goes away can take the socket
# of the display a new one has just been given: such a server is started anew.
# -noreset: a server resets when its last client leaves, and refuses a client that
# comes during the reset; the check's xdpyinfo is such a last client.
start_server() {
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 "1280x1024x${SKYTURN_XVFB_DEPTH:-24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  server=$!
  for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
    sleep 0.05
  done
  DISPLAY=":$(tr -d '\n' <"$dir/display")"
  xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}

for attempt in 1 2 3 4 5; do
  start_server && break
  echo "with-xvfb: $DISPLAY could not be reached (attempt $attempt), starting another server" >&2
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
  server=
done
[ -n "$server" ] || exit 1
export DISPLAY
"$@"
