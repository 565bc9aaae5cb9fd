#!/usr/bin/env bash
# The client's connect tour under a real Wayland compositor: weston with its
# headless backend and the pixman renderer, on a socket of its own in a
# private XDG_RUNTIME_DIR; the client on Qt's wayland platform (no X11
# display, no session bus) against the demo account service, on the
# simulated machine. The tour takes weston's own pictures of the screen
# (weston-screenshooter, which weston allows when started with --debug) of
# the empty desktop and of the connected window with its notice, and fails
# where the window or the notice is not on screen.
#
# Usage: wayland_tour.sh CLIENT DEMO_SERVER OUT_DIR
# Ends with 77 (skipped), saying why, where weston cannot run here.
set -uo pipefail
client=$1
server=$2
out=$3

skip() {
  echo "SKIPPED: $*"
  exit 77
}

command -v weston >/dev/null || skip "weston is not installed (Debian package weston)"
command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed (Debian package weston)"
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
  skip "Qt's wayland platform is not installed (Debian package qt6-wayland)"

rm -rf "$out"
mkdir -p "$out"
runtime=$(mktemp -d /tmp/zavik-wayland.XXXXXX)
chmod 700 "$runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# The compositor: 1280x900, never idle (a blanked screen shows nothing).
socket=zavik-wayland
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --use-pixman --width=1280 --height=900 \
  --socket="$socket" --idle-time=0 --debug --log="$out/weston.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
[ -S "$runtime/$socket" ] || skip "weston did not start here: $(tail -n 3 "$out/weston.log" 2>/dev/null | tr '\n' ' ')"
# The desktop shell draws its background and panel.
sleep 2

# The demo account service on a free port of 127.0.0.1.
mkdir -p "$out/demo-data"
"$server" --port 0 --data-dir "$out/demo-data" >"$out/demo-server.out" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$out/demo-server.out")"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "FAILED: the demo account service did not start" >&2
  cat "$out/demo-server.out" >&2
  exit 1
fi

# The compositor's screenshot, written to the file the tour names.
shooter="$runtime/shoot.sh"
cat >"$shooter" <<'EOF'
#!/bin/sh
dir=$(mktemp -d) || exit 1
cd "$dir" && weston-screenshooter >/dev/null && mv wayland-screenshot-*.png "$1"
status=$?
rm -rf "$dir"
exit $status
EOF
chmod +x "$shooter"

# Qt 6.4's Wayland plugin crashes on a compositor without input devices
# unless an input method module is set.
status=0
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
  QT_QPA_PLATFORM=wayland QT_IM_MODULE=compose \
  ZAVIK_CHECK_SERVER="127.0.0.1:$port" ZAVIK_FALLBACK_SERVER="127.0.0.1:$port" \
  ZAVIK_BANNER_SERVER="127.0.0.1:$port" ZAVIK_REGISTRATION_SERVER="127.0.0.1:$port" \
  ZAVIK_REGISTRY_FILE="$out/registry" ZAVIK_LOG_FILE="$out/diagnostic.log" ZAVIK_MACHINE=sim \
  ZAVIK_SCREENSHOT_DIR="$out" ZAVIK_SCREENSHOT_TOUR=connect ZAVIK_SCREENSHOT_COMPOSITOR="$shooter" \
  timeout 300 "$client" >"$out/client.out" 2>&1 || status=$?
grep '^screenshots:' "$out/client.out"
grep -E 'hotkey|desktop' "$out/diagnostic.log" 2>/dev/null | sed 's/^/log: /'
if [ "$status" -ne 0 ]; then
  echo "FAILED: the client under weston ended with status $status (its output: $out/client.out)" >&2
  tail -n 20 "$out/client.out" >&2
  exit 1
fi
for shot in compositor-desktop.png compositor-main-connected.png; do
  [ -s "$out/$shot" ] || { echo "FAILED: no $shot" >&2; exit 1; }
done
echo "weston's pictures: $out/compositor-desktop.png $out/compositor-main-connected.png"
