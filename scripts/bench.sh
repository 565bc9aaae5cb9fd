#!/usr/bin/env bash
# The performance figures in one run: a Release build of the client and its
# bench programs, then each bench with its same-run comparison, figures as
# each prints them. Run it on an idle machine: the figures are CPU and wall
# time, and the ratios compare sides that ran in turns, in the same run.
#
#   route_bench         20 000 game routes through the steering path (undo
#                       journal included) against `ip -batch`, in a network
#                       namespace of its own (root; it says why it skips
#                       otherwise)
#   echo_bench          CPU per ICMP echo against fping, 127.0.0.1-254
#   ini_bench           catalogue parse against inih and INIReader, warm and
#                       in a fresh process
#   client_start_bench  first painted window, the client's maximum RSS over
#                       the screenshot tour, the web view host's apart
#
# ZAVIK_JOBS sets the build's parallel jobs (default: all processors).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
build="$repo/build-bench-all"

scripts/install-deps.sh gui
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVIK_BUILD_GUI=ON
cmake --build "$build" -j"${ZAVIK_JOBS:-$(nproc)}" \
  --target route_bench echo_bench ini_bench client_start_bench zavik-client zavik-webview zavik-demo-server

run() {
  echo
  echo "== $*"
  "$@"
}
run "$build/bench/route_bench" 20000 5
run "$build/bench/echo_bench" 79 5
run "$build/bench/ini_bench"
run "$build/gui/qt/client_start_bench" 7
