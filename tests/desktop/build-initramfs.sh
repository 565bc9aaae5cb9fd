#!/bin/sh
# Builds the desktop test VM's initramfs: static busybox, the virtio, 9p and
# overlay modules of the kernel $K, and an /init that makes the VM's root a
# writable overlay of this machine's root (read-only over virtio-9p, the
# upper layer in the VM's RAM: dpkg -i in the VM never writes here), mounts
# the lab folder read-write at /tmp/lab, lays the test unit and the masks
# below onto the overlay and switches to this machine's own systemd as PID 1.
# usage: build-initramfs.sh LAB KERNEL-VERSION     (writes LAB/lab-initrd.gz)
set -eu
. "$(dirname "$0")/../live/vm-host.sh"
LAB=$1
K=$2
R=$LAB/rootfs
rm -rf "$R"
mkdir -p "$R"/bin "$R"/dev "$R"/proc "$R"/sys "$R"/lib/modules
cp /bin/busybox "$R"/bin/busybox
add_modules "$R" "$K" virtio_pci 9pnet_virtio 9p overlay

# The VM's own files, laid onto the overlay.
G=$R/guest/etc/systemd/system
mkdir -p "$G/multi-user.target.wants"
cat > "$G/zavik-desktop-test.service" <<'UNIT'
# Runs the test script once the machine is up, then powers the VM off
# whatever its outcome. simple, not oneshot: the boot transaction ends when
# the script starts, so "systemctl is-system-running" can say running.
[Unit]
Description=Zavik desktop test
After=multi-user.target
SuccessAction=poweroff
FailureAction=poweroff

[Service]
Type=simple
ExecStart=/bin/sh /tmp/lab/in-vm.sh
StandardOutput=journal+console
StandardError=journal+console
RuntimeMaxSec=1500
UNIT
ln -sf ../zavik-desktop-test.service "$G/multi-user.target.wants/zavik-desktop-test.service"
# Masked: this machine's own services (its database, the VPN servers' SysV
# scripts: the test starts its servers itself), clocks and timers, the VT1
# getty (the test's login session takes VT1), and the "needs update" jobs
# (this machine's root has no /etc/.updated, so they would run at each boot).
for u in postgresql.service postgresql@.service xl2tpd.service pptpd.service dnsmasq.service \
  systemd-timesyncd.service getty@tty1.service apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer \
  e2scrub_all.timer e2scrub_reap.service fstrim.timer man-db.timer systemd-hwdb-update.service ldconfig.service \
  systemd-journal-catalog-update.service systemd-update-done.service; do
  ln -sf /dev/null "$G/$u"
done

cat > "$R"/init <<'INIT'
#!/bin/busybox sh
B=/bin/busybox
$B mount -t proc proc /proc
$B mount -t sysfs sys /sys
$B mount -t devtmpfs dev /dev
for m in $($B cat /modlist); do $B insmod /lib/modules/$m || echo "insmod $m failed"; done
$B mkdir -p /lower /rw /newroot
# cache=loose is safe: an overlay's lower layer must not change anyway.
$B mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,ro,cache=loose host /lower || echo "9p host mount failed"
$B mount -t tmpfs -o mode=755,size=60% rw /rw
$B mkdir -p /rw/upper /rw/work
$B mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work overlay /newroot ||
  { echo "overlay mount failed"; exec $B sh; }
$B mount -t tmpfs -o mode=1777,nosuid,nodev tmp /newroot/tmp
$B mkdir -p /newroot/tmp/lab
$B mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 lab /newroot/tmp/lab || echo "9p lab mount failed"
$B cp -a /guest/. /newroot/
# The two layers, seen from the VM: the files written there, and the
# machine's own files under them.
$B mkdir -p /newroot/tmp/upper /newroot/tmp/lower
$B mount --bind /rw/upper /newroot/tmp/upper
$B mount --bind /lower /newroot/tmp/lower
echo zavik-desktop > /newroot/etc/hostname
# resolv.conf points at resolved's stub, as on a desktop with systemd-resolved.
$B ln -sf ../run/systemd/resolve/stub-resolv.conf /newroot/etc/resolv.conf
# Container leftovers of this machine's root, removed in the overlay only: a
# container marker would make systemd believe it runs in a container (it
# would ignore the kernel command line and not power off).
$B rm -f /newroot/.dockerenv
# Likewise its policy-rc.d, which forbids maintainer scripts to start
# services (a package's socket would stay down), and man-db's index update
# at each package (minutes over 9p under emulation; no page is read here).
$B rm -f /newroot/usr/sbin/policy-rc.d /newroot/var/lib/man-db/auto-update
$B mount --move /dev /newroot/dev
$B umount /proc /sys
exec $B switch_root /newroot /lib/systemd/systemd
INIT
chmod 755 "$R"/init
( cd "$R" && find . | cpio -o -H newc --quiet | gzip -9 ) > "$LAB"/lab-initrd.gz
rm -rf "$R"
