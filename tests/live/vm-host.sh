# Sourced by the scripts that boot a lab VM on this machine (the live test's
# run-live-test.sh and build-initramfs.sh, and tests/desktop's): what the
# host must have, and the kernel modules the initramfs loads.

# vm_host_checks SKIP-FUNCTION: calls SKIP-FUNCTION with the reason where
# this machine cannot boot the VM; sets kernel to the newest /boot kernel.
vm_host_checks() {
  command -v qemu-system-x86_64 >/dev/null || "$1" "qemu-system-x86_64 missing (scripts/install-deps.sh live)"
  kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sed 's|.*/vmlinuz-||' | sort -V | tail -n 1)
  [ -n "$kernel" ] || "$1" "no kernel image in /boot (scripts/install-deps.sh live)"
  [ "$(id -u)" -eq 0 ] || "$1" "needs root"
  # The initramfs has no libraries: busybox must be the static one.
  [ -x /bin/busybox ] && ! ldd /bin/busybox >/dev/null 2>&1 || "$1" "/bin/busybox is not the static busybox (busybox-static)"
}

# add_modules ROOT KERNEL MODULE...: the modules and what they depend on,
# in load order (modprobe --show-depends), uncompressed into
# ROOT/lib/modules, their names in ROOT/modlist.
add_modules() {
  _root=$1; _k=$2; shift 2
  : > "$_root"/modlist
  for top in "$@"; do
    modprobe -S "$_k" --show-depends "$top"
  done | awk '$1=="insmod" && !seen[$2]++ {print $2}' | while read -r ko; do
    case $ko in
      *.ko.xz)  xz -dc "$ko"    > "$_root/lib/modules/$(basename "$ko" .xz)";  basename "$ko" .xz ;;
      *.ko.zst) zstd -dcq "$ko" > "$_root/lib/modules/$(basename "$ko" .zst)"; basename "$ko" .zst ;;
      *)        cp "$ko" "$_root/lib/modules/";                                basename "$ko" ;;
    esac >> "$_root"/modlist
  done
}
