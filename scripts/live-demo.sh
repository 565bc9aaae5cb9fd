#!/usr/bin/env bash
# The live demo: the Qt client as an ordinary user (uid 1000), its machine
# changes made by zavik-helper as root (pppd with pptp, xl2tpd, rtnetlink
# routes, resolv.conf), against real VPN servers (pptpd,
# an xl2tpd LNS) and the demo account service, all inside a QEMU VM that has
# no network card, so nothing on this machine or its network changes. The
# client runs its screenshot drive there (login, the line list, a connect
# with the window dialling and connected, the disconnect, a line the server
# refuses) and the screenshots land in screenshots-live/.
#
# Needs root (the VM reads this machine's / over 9p) and runs about 5 to 10
# minutes under QEMU's software emulation.
#   ZAVIK_DEMO_MODE=2   dial in mode 2 (L2TP) instead of mode 1 (PPTP)
#   ZAVIK_BUILD_DIR     build folder (default build-run, as scripts/run.sh)
#   ZAVIK_JOBS          parallel build jobs (default: all processors)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
build="${ZAVIK_BUILD_DIR:-$repo/build-run}"
case $build in /*) ;; *) build="$repo/$build" ;; esac
mode="${ZAVIK_DEMO_MODE:-1}"
[ "$mode" = 1 ] || [ "$mode" = 2 ] || { echo "ZAVIK_DEMO_MODE must be 1 or 2" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "live-demo: run as root (the VM shares / read-only and runs pppd)" >&2; exit 1; }

scripts/install-deps.sh gui live
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVIK_BUILD_GUI=ON
cmake --build "$build" -j"${ZAVIK_JOBS:-$(nproc)}" --target zavik-demo-server zavik-client zavik-helper

kernel=$(ls /boot/vmlinuz-* | sed 's|.*/vmlinuz-||' | sort -V | tail -n 1)
lab="$build/live-demo-lab"
mkdir -p "$lab"
find "$lab" -mindepth 1 -delete
cp tests/live/demo-in-vm.sh "$lab/in-vm.sh"
cp tests/live/lab-setup.sh tests/live/lab-network.sh tests/live/lab-results.sh "$lab/"
# The programs go into the lab folder, which the VM sees at /tmp/lab (this
# machine's /tmp and /run are empty in the VM).
mkdir -p "$lab/bin"
cp "$build/gui/qt/zavik-client" "$build/server/zavik-demo-server" "$build/helper/program/zavik-helper" "$lab/bin/"
chmod 755 "$lab" "$lab/bin"
cat > "$lab/config.sh" <<CONFIG
CLIENT='/tmp/lab/bin/zavik-client'
SERVER='/tmp/lab/bin/zavik-demo-server'
HELPER='/tmp/lab/bin/zavik-helper'
MODE='$mode'
CONFIG
tests/live/build-initramfs.sh "$lab" "$kernel"
echo "Booting the lab VM (kernel $kernel, no network card); the demo runs inside it."
tests/live/run-vm.sh "$lab" "$kernel" 1200 2048 || true
if [ -f "$lab/results/summary.txt" ]; then cat "$lab/results/summary.txt"; fi

shots="$repo/screenshots-live"
mkdir -p "$shots"
rm -f "$shots"/*.png
cp "$lab"/screenshots/*.png "$shots"/ 2>/dev/null || true
if ! grep -q '^step demo .*status 0' "$lab/results/summary.txt" 2>/dev/null; then
  echo "The live demo did not finish; logs are in $lab/results" >&2
  exit 1
fi
echo
echo "Screenshots of the client on the real servers are in $shots:"
ls -1 "$shots"
