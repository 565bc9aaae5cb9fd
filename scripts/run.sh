#!/usr/bin/env bash
# Builds the client with its Qt frontend and runs it against the demo account
# service on 127.0.0.1, on the simulated machine, with the demo's registry in
# build-run (your own client settings stay untouched).
#
# With a display the client opens for you to use. Without one ($DISPLAY
# unset) it runs on a virtual display, logs in with the demo account by
# itself, saves screenshots of its windows into screenshots/ and ends.
#
# ZAVIK_JOBS sets the build's parallel jobs (default: all processors).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
build="$repo/build-run"
demo_user=demo
demo_password=demo123

scripts/install-deps.sh gui

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVIK_BUILD_GUI=ON
cmake --build "$build" -j"${ZAVIK_JOBS:-$(nproc)}" --target zavik-demo-server zavik-client

# The demo service on a free port of 127.0.0.1; always stopped on the way out.
server_out="$build/demo-server.out"
mkdir -p "$build/demo-data"
"$build/server/zavik-demo-server" --port 0 --data-dir "$build/demo-data" >"$server_out" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$server_out")"
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "The demo account service did not start:" >&2
  cat "$server_out" >&2
  exit 1
fi

export ZAVIK_CHECK_SERVER="127.0.0.1:$port"
export ZAVIK_FALLBACK_SERVER="127.0.0.1:$port"
export ZAVIK_BANNER_SERVER="127.0.0.1:$port"
export ZAVIK_REGISTRATION_SERVER="127.0.0.1:$port"
export ZAVIK_REGISTRY_FILE="$build/demo-registry"
# The simulated machine, unless asked for this one (ZAVIK_MACHINE=linux).
export ZAVIK_MACHINE="${ZAVIK_MACHINE:-sim}"
export ZAVIK_LOG_FILE="$build/diagnostic.log"

echo
echo "Demo account service: http://127.0.0.1:$port/"
echo "Log in with user name: $demo_user   password: $demo_password"
echo "The client's diagnostic log: $ZAVIK_LOG_FILE"
echo

client="$build/gui/qt/zavik-client"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$client"
  exit $?
fi

# No display: the screenshot drive on a virtual display.
shots="$repo/screenshots"
mkdir -p "$shots"
rm -f "$shots"/*.png
log="$build/client.log"
echo "No display: the client runs on a virtual display and saves screenshots."
status=0
if command -v xvfb-run >/dev/null; then
  ZAVIK_SCREENSHOT_DIR="$shots" ZAVIK_DEMO_USER="$demo_user" ZAVIK_DEMO_PASSWORD="$demo_password" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$client" >"$log" 2>&1 || status=$?
else
  ZAVIK_SCREENSHOT_DIR="$shots" ZAVIK_DEMO_USER="$demo_user" ZAVIK_DEMO_PASSWORD="$demo_password" \
    QT_QPA_PLATFORM=offscreen "$client" >"$log" 2>&1 || status=$?
fi
grep '^screenshots:' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "The client ended with status $status; its output is in $log" >&2
  exit "$status"
fi
echo
echo "Screenshots are in $shots:"
ls -1 "$shots"
