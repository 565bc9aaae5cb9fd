#!/bin/sh
# Builds the live test's initramfs: static busybox, the virtio and 9p modules
# of the kernel $K (order from modprobe --show-depends) and an /init that
# mounts this machine's root read-only over virtio-9p, a read-write lab
# folder at /tmp/lab, and chroots into the root to run $labscript.
# usage: build-initramfs.sh LAB KERNEL-VERSION     (writes LAB/lab-initrd.gz)
set -eu
. "$(dirname "$0")/vm-host.sh"
LAB=$1
K=$2
R=$LAB/rootfs
rm -rf "$R"
mkdir -p "$R"/bin "$R"/dev "$R"/proc "$R"/sys "$R"/mnt "$R"/lib/modules
cp /bin/busybox "$R"/bin/busybox
add_modules "$R" "$K" virtio_pci 9pnet_virtio 9p
cat > "$R"/init <<'INIT'
#!/bin/busybox sh
B=/bin/busybox
$B mount -t proc proc /proc
$B mount -t sysfs sys /sys
$B mount -t devtmpfs dev /dev
for m in $($B cat /modlist); do $B insmod /lib/modules/$m || echo "insmod $m failed"; done
$B mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,ro host /mnt || echo "9p host mount failed"
$B mount -t tmpfs -o mode=1777 tmp /mnt/tmp
$B mount -t tmpfs -o mode=755 run /mnt/run
$B mkdir -p /mnt/tmp/lab /mnt/run/lock
$B mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 lab /mnt/tmp/lab || echo "9p lab mount failed"
$B mount --move /dev /mnt/dev
$B mount --move /proc /mnt/proc
$B mount --move /sys /mnt/sys
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export labscript=${labscript:-/tmp/lab/in-vm.sh}
exec $B chroot /mnt /bin/sh -c 'echo "VM-UP $(uname -r)"; if [ -f "$labscript" ]; then sh "$labscript"; else echo "no $labscript"; fi; sync; echo o > /proc/sysrq-trigger; sleep 10'
INIT
chmod 755 "$R"/init
( cd "$R" && find . | cpio -o -H newc --quiet | gzip -9 ) > "$LAB"/lab-initrd.gz
rm -rf "$R"
