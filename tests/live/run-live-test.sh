#!/bin/bash
# The live test of the Linux dial-up: boots a VM (tests/live/run-vm.sh) in
# which real servers (pptpd, an xl2tpd LNS, the demo account service),
# zavik-helper (as root) and the client core (zavik-live-driver, as uid 1000)
# run in network namespaces of their own, and runs in-vm.sh's scenario there. Prints one line per step with
# the time it took; exits 0 when every step passed, 1 otherwise, and 77
# (skipped) when this machine cannot run the VM: no QEMU, no kernel image,
# or not root (the 9p share of / must read every file).
# usage: run-live-test.sh DRIVER DEMO-SERVER HELPER LAB-FOLDER
set -u
here=$(cd "$(dirname "$0")" && pwd)
driver=$1
server=$2
helper=$3
lab=$4

skip() { echo "live test skipped: $*"; exit 77; }
. "$here/vm-host.sh"
vm_host_checks skip
for tool in busybox cpio pppd pptp pptpd xl2tpd ip ping setpriv; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null ||
    skip "$tool missing (scripts/install-deps.sh live)"
done

mkdir -p "$lab"
find "$lab" -mindepth 1 -delete
cp "$here/in-vm.sh" "$here/lab-setup.sh" "$here/lab-network.sh" "$here/lab-results.sh" "$lab/"
# The programs go into the lab folder: the VM sees it at /tmp/lab, while
# this machine's own /tmp and /run are empty in the VM (a build under /tmp
# would not be there).
mkdir -p "$lab/bin"
cp "$driver" "$server" "$helper" "$lab/bin/" || { echo "live test: cannot copy the programs into the lab"; exit 1; }
# The client's user (uid 1000) runs the driver from there.
chmod 755 "$lab" "$lab/bin"
cat > "$lab/config.sh" <<CONFIG
DRIVER='/tmp/lab/bin/$(basename "$driver")'
SERVER='/tmp/lab/bin/$(basename "$server")'
HELPER='/tmp/lab/bin/$(basename "$helper")'
CONFIG
start=$(date +%s)
"$here/build-initramfs.sh" "$lab" "$kernel" || { echo "live test: the initramfs could not be built"; exit 1; }
echo "step vm-image 0s kernel $kernel"
"$here/run-vm.sh" "$lab" "$kernel" "${ZAVIK_LIVE_TIMEOUT:-600}"
rc=$?
summary=$lab/results/summary.txt
if [ ! -s "$summary" ]; then
  echo "live test: the VM ended (qemu status $rc) without results; console:"
  tail -n 40 "$lab/results/console.log"
  exit 1
fi
cat "$summary"
echo "whole run $(( $(date +%s) - start ))s; logs in $lab/results"
if grep -q ' FAILED' "$summary" || ! grep -q '^step all-done ' "$summary"; then
  echo "live test: FAILED"
  exit 1
fi
echo "live test: passed"
