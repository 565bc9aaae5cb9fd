#!/bin/bash
# The desktop test: boots a VM whose PID 1 is this machine's own systemd
# (build-initramfs.sh), installs the package there with dpkg and runs
# in-vm.sh's scenario: the client as an ordinary user in a login session,
# zavik-helper started by socket activation, DNS through systemd-resolved,
# the crashes of either process, a refused user, the purge. Prints one line
# per step; exits 0 when every step passed, 1 otherwise, 77 (skipped) where
# this machine cannot run the VM.
# usage: run-desktop-test.sh PACKAGE.deb DRIVER DEMO-SERVER LAB-FOLDER
set -u
here=$(cd "$(dirname "$0")" && pwd)
deb=$1
driver=$2
server=$3
lab=$4

skip() { echo "desktop test skipped: $*"; exit 77; }
. "$here/../live/vm-host.sh"
vm_host_checks skip
for f in /lib/systemd/systemd /lib/systemd/systemd-resolved /usr/lib/polkit-1/polkitd /usr/sbin/dnsmasq /usr/sbin/pppd; do
  [ -x "$f" ] || skip "$f missing (scripts/install-deps.sh live desktop)"
done
[ -f "$deb" ] || { echo "desktop test: no package $deb (scripts/package.sh)"; exit 1; }

mkdir -p "$lab"
find "$lab" -mindepth 1 -delete
cp "$here/in-vm.sh" "$here/as-user.sh" "$here/../live/lab-network.sh" "$here/../live/lab-results.sh" "$lab/"
mkdir -p "$lab/bin"
cp "$deb" "$driver" "$server" "$lab/bin/" || { echo "desktop test: cannot copy into the lab"; exit 1; }
chmod 755 "$lab" "$lab/bin"
cat > "$lab/config.sh" <<CONFIG
DEB='/tmp/lab/bin/$(basename "$deb")'
DRIVER='/tmp/lab/bin/$(basename "$driver")'
SERVER='/tmp/lab/bin/$(basename "$server")'
CLIENT='/usr/bin/zavik-client'
CONFIG
start=$(date +%s)
"$here/build-initramfs.sh" "$lab" "$kernel" || { echo "desktop test: the initramfs could not be built"; exit 1; }
# systemd as PID 1 (the test unit starts in-vm.sh); no network card ever.
"$here/../live/run-vm.sh" "$lab" "$kernel" "${ZAVIK_DESKTOP_TIMEOUT:-1500}" 2048 \
  "systemd.show_status=0 systemd.unit=multi-user.target"
rc=$?
summary=$lab/results/summary.txt
if [ ! -s "$summary" ]; then
  echo "desktop test: the VM ended (qemu status $rc) without results; console:"
  tail -n 40 "$lab/results/console.log"
  exit 1
fi
cat "$summary"
echo "whole run $(( $(date +%s) - start ))s; logs in $lab/results, screenshots in $lab/screenshots"
if grep -q ' FAILED' "$summary" || ! grep -q '^step all-done ' "$summary"; then
  echo "desktop test: FAILED"
  exit 1
fi
echo "desktop test: passed"
