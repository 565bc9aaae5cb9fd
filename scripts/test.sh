#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: a plain build, then
# one with AddressSanitizer and UndefinedBehaviorSanitizer. The plain build
# also runs the live test: the real Linux dial-up against real servers in a
# VM. The Qt frontend
# is part of both; its tests run on the offscreen platform. Then every fuzz
# target runs briefly on its seed corpus, and the whole suite runs again
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh gui live package desktop
jobs=$(nproc)
# ZAVIK_SKIP_SLOW=1 leaves out the tests labelled "slow" (real time-outs,
# the live test).
ctest_args=(--output-on-failure -j"$jobs")
[ "${ZAVIK_SKIP_SLOW:-0}" = 1 ] && ctest_args+=(-LE slow)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVIK_BUILD_GUI=ON
cmake --build build -j"$jobs"
ctest --test-dir build -LE 'live|wayland' "${ctest_args[@]}"
# The client's connect tour under a real Wayland compositor (weston's
# headless backend), checked on weston's own screenshots; it says where they
# are, or why it was skipped.
ctest --test-dir build -L wayland --output-on-failure --verbose

# The live test (about 2 minutes): real pppd, pptp, xl2tpd and the client
# core against real servers in a QEMU VM without a network card
# (tests/live/README.md). It reports itself skipped where no VM can be run.
if [ "${ZAVIK_SKIP_SLOW:-0}" != 1 ]; then
  ctest --test-dir build -L live --output-on-failure --verbose
fi

# The Debian package (scripts/package.sh, lintian included) and the desktop
# test (about 10 minutes): a VM booting this machine's systemd installs it
# with dpkg and runs the client as an ordinary user in a login session
# against the helper systemd starts, DNS through systemd-resolved, crashes
# of either process, a refused user and the purge (tests/desktop).
if [ "${ZAVIK_SKIP_SLOW:-0}" != 1 ]; then
  scripts/package.sh
  tests/desktop/run-desktop-test.sh build-package/zavik_*_amd64.deb build/tests/live/zavik-live-driver \
    build/server/zavik-demo-server build/desktop-lab || [ $? -eq 77 ]
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVIK_SANITIZE=ON -DZAVIK_BUILD_GUI=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -LE 'live|wayland' "${ctest_args[@]}"

# About 10 s per target: a regression in a parser shows here; longer runs
# are scripts/fuzz.sh with more seconds.
scripts/fuzz.sh 10

# ThreadSanitizer over the whole suite (the Qt frontend and the live test
# aside): dial-up, netlink, resolved, HTTP, the demo service, the engine and
# the latency tests all run threads. The suppressions name only a prebuilt
# library that was not built with it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVIK_TSAN=ON
cmake --build build-tsan -j"$jobs"
# Two groups run only in the plain and the ASan builds: the fault matrix,
# whose rows race real time-outs that TSan's slowdown reorders, and the
# helper tests that fork a client from the threaded test program (TSan stops
# a forked child that starts threads).
TSAN_OPTIONS="second_deadlock_stack=1 halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan -LE live -E '^(faults\.|helper\.HelperProcess\.)' "${ctest_args[@]}"
