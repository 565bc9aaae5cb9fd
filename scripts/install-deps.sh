#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benches need
# (fping: echo_bench compares the ICMP echo engine with it; libmnl: the
# rtnetlink route backend; libsystemd: the adapter DNS through systemd-resolved
# over D-Bus; dbus-daemon: a private bus for its tests; libsecret: the
# remembered password in the desktop's keyring, gnome-keyring: the keyring its
# tests run against; clang and its runtime
# libraries, which hold libFuzzer: scripts/fuzz.sh).
# Usage: scripts/install-deps.sh [gui] [live]
#   gui   adds Qt 6, the web view, fonts, Xvfb, and libxcb with its key symbols for
#         the X11 hotkey, xdotool to press keys in its test, weston and Qt's
#         wayland platform for the tour under a Wayland compositor
#   live  adds what the live dial-up test and demo run in their VM: QEMU, the
#         distribution's kernel (booted by QEMU; installing it here changes
#         nothing about this machine's own kernel), static busybox and cpio
#         for the VM's initramfs, pppd, pptp, pptpd and xl2tpd
#   package  adds debhelper and lintian: scripts/package.sh builds the .deb
#   desktop  adds what the desktop test's VM boots from this machine's root:
#         systemd with logind and resolved, the system bus, polkit, and
#         dnsmasq (the DNS server behind the tunnel)
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
packages=(build-essential cmake ninja-build pkg-config git
          libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libopencc-dev
          libgtest-dev libgmock-dev iproute2 iputils-ping fping
          libinih-dev libmnl-dev libsystemd-dev dbus-daemon libsecret-1-dev gnome-keyring
          clang libclang-rt-dev)
for extra in "$@"; do
  case $extra in
    gui) packages+=(qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin fonts-noto-cjk xvfb xauth
                 libxcb1-dev libxcb-keysyms1-dev xdotool weston qt6-wayland) ;;
    live) packages+=(qemu-system-x86 linux-image-amd64 busybox-static cpio kmod ppp pptp-linux pptpd xl2tpd) ;;
    package) packages+=(debhelper lintian dpkg-dev) ;;
    desktop) packages+=(systemd dbus polkitd libpam-systemd systemd-resolved dnsmasq-base) ;;
    *) echo "install-deps: unknown part '$extra' (gui, live, package, desktop)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  # systemd-resolved's installation points /etc/resolv.conf at its stub,
  # which answers nothing where PID 1 is not systemd (a container or a
  # build machine): this machine keeps its own file.
  saved_resolv=$(mktemp)
  cp -a /etc/resolv.conf "$saved_resolv" 2>/dev/null || true
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  if [ -L /etc/resolv.conf ] && [ -s "$saved_resolv" ] && [ ! -d /run/systemd/system ]; then
    $SUDO rm -f /etc/resolv.conf && $SUDO cp -a "$saved_resolv" /etc/resolv.conf
  fi
  rm -f "$saved_resolv"
fi
