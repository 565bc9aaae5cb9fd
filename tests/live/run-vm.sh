#!/bin/bash
# Boots the lab VM: the kernel $K under QEMU's software emulation (KVM hangs
# these guests), no network card ever (-nic none: every packet stays between
# the namespaces inside the VM), this machine's / read-only and LAB
# read-write over virtio-9p. The guest runs LAB's in-vm.sh and powers off.
# usage: run-vm.sh LAB KERNEL-VERSION TIMEOUT-SECONDS [MEMORY-MB [KERNEL-ARGUMENTS]]
#   (console: LAB/results/console.log)
set -u
LAB=$1
K=$2
TMO=$3
MEM=${4:-1024}
EXTRA=${5:-}
mkdir -p "$LAB/results"
timeout "$TMO" qemu-system-x86_64 -accel tcg -m "$MEM" -smp 1 -nographic -no-reboot -nic none \
  -kernel "/boot/vmlinuz-$K" -initrd "$LAB/lab-initrd.gz" \
  -append "console=ttyS0 panic=-1 quiet labscript=/tmp/lab/in-vm.sh $EXTRA" \
  -fsdev local,id=r,path=/,security_model=none,readonly=on,multidevs=remap \
  -device virtio-9p-pci,fsdev=r,mount_tag=host \
  -fsdev "local,id=w,path=$LAB,security_model=none,multidevs=remap" \
  -device virtio-9p-pci,fsdev=w,mount_tag=lab \
  < /dev/null > "$LAB/results/console.log" 2>&1
