#!/bin/sh
# The desktop test, run INSIDE the systemd VM (run-desktop-test.sh boots it):
# PID 1 is systemd on a writable overlay of this machine's root, with the
# system bus, logind, polkit and systemd-resolved. The package is installed
# with dpkg; the client runs as the ordinary user tester (uid 1000, in the
# group zavik) in a login session on seat0 (VT1); systemd starts
# zavik-helper by socket activation. The VM's own network is the client's
# side of lab-network.sh (servers in the namespaces srv and game).
# Results: one "step <name> <seconds>s <detail>" line per step in
# results/summary.txt; a failed check says FAILED.
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
LAB=/tmp/lab
OUT=$LAB/results
mkdir -p "$OUT"
. "$LAB/config.sh"
WORK=/tmp/desktop
mkdir -p -m 1777 "$WORK"
. "$LAB/lab-results.sh"
trap 'journalctl -b --no-pager > "$OUT/journal.txt" 2>&1; cp /home/tester/.local/state/zavik/client.log "$OUT/" 2>/dev/null; sync' EXIT

state=$(systemctl is-system-running --wait 2>&1)
check boot "systemd is up ($state; failed units: $(systemctl --failed --no-legend | awk '{print $2}' | tr '\n' ' '))" \
  sh -c "[ '$state' = running ] || [ '$state' = degraded ]"
for m in ppp_generic ppp_async ppp_mppe l2tp_ppp veth; do modprobe "$m" || note "modprobe $m failed"; done
mkdir -p /run/pptp /run/xl2tpd /run/xl2tpd-lns

CLI_NS=
. "$LAB/lab-network.sh"
# The machine's own DNS server before any connect, as DHCP would set it on
# the uplink (it answers nothing: lookups succeed only through the tunnel).
resolvectl dns veth-c 10.99.0.53
# The line's DNS server: in the game network, where it is reachable only
# through a tunnel, answering one name the test asks (its A record, and no
# AAAA record rather than a refusal that would send resolved to the next
# server).
ip -n game addr add 203.0.113.53/32 dev lo
ip netns exec game dnsmasq --keep-in-foreground --no-resolv --no-hosts --bind-interfaces --listen-address=203.0.113.53 \
  --local=/zavik.test/ --host-record=game.zavik.test,198.18.1.1 --log-queries --log-facility="$OUT/dnsmasq.log" --pid-file= --user=root &
sleep 1

########################################################################
# the users and the package
########################################################################
CLIENT_UID=1000
OTHER_UID=1001
# uid 1000 is an account of this machine: the VM's copy gives way to the test user.
old=$(getent passwd $CLIENT_UID | cut -d: -f1)
[ -n "$old" ] && userdel "$old"
useradd -m -u $CLIENT_UID -s /bin/sh tester
useradd -m -u $OTHER_UID -s /bin/sh other
# The root file system's files before the package, to compare after the
# purge: the overlay's upper layer (/tmp/upper, from the initramfs) holds
# every file written in the VM, and the folders of the machine's own root
# (/tmp/lower) that a write copied up. dpkg's own records, logs, caches and
# the users' homes aside, and what the system keeps after a purge: the
# caches that the triggers of the icon theme and of desktop-file-utils make
# at the first icon or desktop entry, and the folder of
# deb-systemd-helper's records (empty again).
files() {
  ( cd /tmp/upper && find . \( -path ./home -o -path ./var/log -o -path ./var/cache -o -path ./var/lib/dpkg \
    -o -path ./var/lib/apt -o -path ./tmp -o -path ./var/tmp \) -prune -o \( -type d -exec test -d /tmp/lower/{} \; \) \
    -o -print ) |
    grep -vx -e ./usr/share/icons/hicolor/icon-theme.cache -e ./usr/share/applications/mimeinfo.cache \
      -e ./var/lib/systemd/deb-systemd-helper-enabled | sort
}
files > "$WORK/files.before"

check install "dpkg -i $(basename "$DEB")" sh -c "dpkg -i '$DEB' > '$OUT/dpkg-install.log' 2>&1"
check units "zavik-helper.socket listens at /run/zavik/helper.sock; the service is not started" \
  sh -c '[ "$(systemctl is-active zavik-helper.socket)" = active ] && [ -S /run/zavik/helper.sock ] &&
         [ "$(systemctl is-active zavik-helper.service)" = inactive ]'
check group "the package made the group zavik ($(getent group zavik))" getent group zavik
usermod -aG zavik tester
check menu "the desktop entry and its icon are installed" \
  sh -c '[ -f /usr/share/applications/net.zavik.Client.desktop ] && [ -f /usr/share/icons/hicolor/scalable/apps/net.zavik.Client.svg ]'

########################################################################
# running as the user
########################################################################
RUN=0
# in_session NAME COMMAND...: the command as tester in a login session on
# seat0 (VT1; polkit counts it as the active local user), in the background
# as the transient unit zavik-test-NAME; output in $OUT/NAME.out, exit
# status in $WORK/NAME.status.
in_session() {
  _name=$1; shift
  rm -f "$WORK/$_name.status"
  systemd-run --quiet --unit="zavik-test-$_name" -p PAMName=login -p User=tester -p TTYPath=/dev/tty1 \
    -p StandardInput=tty -p StandardOutput="file:$OUT/$_name.out" -p StandardError=inherit \
    -E ZAVIK_CHECK_SERVER=10.99.0.1:8000 -E ZAVIK_FALLBACK_SERVER=10.99.0.1:8000 \
    -E ZAVIK_BANNER_SERVER=10.99.0.1:8000 -E ZAVIK_REGISTRATION_SERVER=10.99.0.1:8000 \
    "$LAB/as-user.sh" "$WORK/$_name.status" "$@"
}
# driver NAME ARGS...: the headless driver as tester; DOUT its output
driver() {
  _n=$1; shift
  DNAME=$_n
  DOUT=$OUT/$_n.out
  note "driver $_n: $*"
  in_session "$_n" "$DRIVER" --user demo --password demo123 "$@"
}
# wait_line TEXT SECONDS: until the driver printed a line starting with TEXT
wait_line() {
  _i=0
  while ! grep -q "^$1" "$DOUT" 2>/dev/null; do
    [ -f "$WORK/$DNAME.status" ] && ! grep -q "^$1" "$DOUT" && return 1
    [ $_i -ge $(($2*10)) ] && return 1
    sleep 0.1; _i=$((_i+1))
  done
}
# finish_driver SECONDS: until the driver exits (killed after SECONDS); _rc its status
finish_driver() {
  _i=0
  while [ ! -f "$WORK/$DNAME.status" ] && [ $_i -lt $(($1*10)) ]; do sleep 0.1; _i=$((_i+1)); done
  [ -f "$WORK/$DNAME.status" ] || { note "driver $DNAME did not exit in $1 s: killed"; systemctl kill -s KILL "zavik-test-$DNAME"; sleep 1; }
  _rc=$(cat "$WORK/$DNAME.status" 2>/dev/null || echo 137)
  grep '^step \|^message ' "$DOUT" | sed 's/^/    driver: /' >> "$OUT/summary.txt"
}
# wait_for SECONDS COMMAND...: until the command succeeds, at most SECONDS
wait_for() {
  _t=$1; shift; _i=0
  until "$@" >> "$OUT/checks.log" 2>&1; do
    [ $_i -ge $((_t*10)) ] && return 1
    sleep 0.1; _i=$((_i+1))
  done
}

########################################################################
# the machine's state: routes and resolved's
########################################################################
machine() {
  ipv4_routes
  ip -6 route show table main
  # resolved's per-link servers, domains and default-route flags
  resolvectl dns; resolvectl domain; resolvectl default-route
}
ipv4_routes() { ip -4 route show table all | grep -v ' table local '; }
snapshot() { machine > "$WORK/machine.before"; ipv4_routes > "$WORK/routes.before"; }
routes_back() { ipv4_routes | cmp -s - "$WORK/routes.before"; }
same_as_snapshot() { machine > "$WORK/machine.after"; diff "$WORK/machine.before" "$WORK/machine.after"; }
nothing_left() {
  ! pgrep -af 'phonebook/zavik-' && ! pgrep -af 'dialup/xl2tpd.conf' &&
    [ -z "$(ls -A /var/lib/zavik/phonebook 2>/dev/null)" ] && [ -z "$(ls -A /run/zavik/dialup 2>/dev/null)" ]
}
as_tester() { runuser -u tester -- "$@"; }
helper_uid() { ps -o uid= -p "$(systemctl show -p MainPID --value zavik-helper.service)" | tr -d ' '; }
ppp_dns() { # the ppp link's servers and the "~." routing domain in resolved
  _l=$(ip -o link show type ppp | awk -F': ' '{print $2}' | head -n 1)
  resolvectl dns "$_l" | tee /dev/stderr | grep -q '203.0.113.53' &&
    resolvectl domain "$_l" | tee /dev/stderr | grep -q '~\.' &&
    resolvectl status "$_l" >&2
}
lookup_through_tunnel() { # answered by the server behind the tunnel, and it saw the query
  as_tester getent hosts game.zavik.test | tee /dev/stderr | grep -q '^198\.18\.1\.1 ' &&
    grep -q 'query\[A\] game.zavik.test' "$OUT/dnsmasq.log"
}

# round NAME MODE: 英雄联盟's route list (101) over 上海电信1 (10.99.0.11)
round() {
  snapshot
  driver "$1" --line 10.99.0.11 --mode "$2" --game 101 --dns 203.0.113.53,203.0.113.54 --hold-until "$WORK/release-$1"
  if wait_line "link up" 120; then
    step "$1-link-up" "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
    machine > "$OUT/machine-$1-up.txt"
    # The first connection of all: systemd has just started the helper.
    [ "$1" = pptp ] && check activation "systemd started zavik-helper at the first connection (uid $(helper_uid))" \
      sh -c '[ "$(systemctl is-active zavik-helper.service)" = active ]'
    check "$1-game-route" "198.18.1.1 goes through ppp" sh -c 'ip route get 198.18.1.1 | grep -q " dev ppp"'
    check "$1-ping" "a game address answers the user through the tunnel" as_tester ping -c 2 -W 3 198.18.1.1
    check "$1-resolved" "resolved: 203.0.113.53 and ~. on the ppp link" ppp_dns
    check "$1-lookup" "the user's lookup of game.zavik.test is answered through the tunnel" lookup_through_tunnel
  else
    step "$1-link-up" "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
  fi
  touch "$WORK/release-$1"
  finish_driver 60
  check "$1-disconnect" "driver exit $_rc" sh -c "[ $_rc -eq 0 ]"
  check "$1-restored" "routes and resolved's state equal the snapshot" same_as_snapshot
  check "$1-clean" "no pppd, peer file or run file left" nothing_left
}

round pptp 1
check helper-by-systemd "zavik-helper ran as a service of systemd (socket activation), uid 0" \
  sh -c 'journalctl -u zavik-helper.service --no-pager | grep -q "running as uid 0"'
check uids "$(grep -o 'client uid [0-9]* helper uid [0-9]*' "$OUT/pptp.out")" \
  grep -q "client uid $CLIENT_UID helper uid 0" "$OUT/pptp.out"
round l2tp 2

# The Qt client of the live demo, offscreen, as tester in the session:
# log in, the line list, a connect with the window dialling and connected,
# the disconnect, a line the server refuses. No ZAVIK_MACHINE: it finds the
# helper's socket and steers this machine.
snapshot
mkdir -p -m 1777 "$WORK/shots"
DNAME=qt-client; DOUT=$OUT/qt-client.out
in_session qt-client env QT_QPA_PLATFORM=offscreen ZAVIK_SCREENSHOT_DIR="$WORK/shots" ZAVIK_SCREENSHOT_TOUR=connect \
  ZAVIK_DEMO_LINE=10.99.0.11 ZAVIK_DEMO_REFUSED_LINE=10.99.0.14 ZAVIK_DEMO_ROUTES=101 ZAVIK_DEMO_MODE=1 "$CLIENT"
finish_driver 400
mkdir -p "$LAB/screenshots"
cp "$WORK"/shots/*.png "$LAB/screenshots/" 2>/dev/null
check qt-client "zavik-client (uid $CLIENT_UID) ended with status $_rc; $(ls "$WORK/shots" | wc -l) screenshots" \
  sh -c "[ $_rc -eq 0 ] && ls '$WORK/shots' | grep -q connected"
check qt-client-restored "routes and resolved's state equal the snapshot" same_as_snapshot

# kill -9 of the client with the link up: the helper restores the machine
# within 2 s, without a client start.
snapshot
driver crash-client --line 10.99.0.11 --mode 1 --game 101 --dns 203.0.113.53 --hold-until "$WORK/never"
if wait_line "link up" 120; then
  step crash-client-link-up "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
  pkill -9 -u tester -x zavik-live-driv  # the process name, cut at 15 characters
  _t0=$(now)
  # The routes are polled (one quick read each time); once they are back,
  # resolved's state must be too. Reading all of it takes about a second
  # under emulation, too slow a probe for the 2 s.
  if wait_for 2 routes_back && _t1=$(now) && same_as_snapshot; then
    step crash-client-restored "routes and resolved's state as before $(awk -v a="$_t0" -v b="$_t1" 'BEGIN{printf "%.1f", b-a}') s after kill -9 of the client"
  else
    step crash-client-restored "FAILED not back 2 s after kill -9; see checks.log"; FAILS=$((FAILS+1))
  fi
  check crash-client-left "no pppd, peer file or run file left" wait_for 10 nothing_left
else
  step crash-client-link-up "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
fi
finish_driver 10

# systemctl kill -s KILL of the helper with the link up: systemd restarts
# it, and its start undoes the link, routes and DNS from its journal.
snapshot
restarts() { systemctl show -p NRestarts --value zavik-helper.service; }
driver crash-helper --line 10.99.0.11 --mode 1 --game 101 --dns 203.0.113.53 --hold-until "$WORK/release-crash-helper"
if wait_line "link up" 120; then
  step crash-helper-link-up "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
  _r0=$(restarts)
  systemctl kill -s KILL zavik-helper.service
  if wait_for 20 sh -c "[ \"\$(systemctl show -p NRestarts --value zavik-helper.service)\" -gt $_r0 ] && [ \"\$(systemctl is-active zavik-helper.service)\" = active ]" &&
     wait_for 20 same_as_snapshot && wait_for 10 nothing_left; then
    step crash-helper-recovered "systemd restarted the helper (restarts $_r0 -> $(restarts)); its start undid routes, DNS and the link"
  else
    step crash-helper-recovered "FAILED see checks.log"; FAILS=$((FAILS+1))
    { machine; pgrep -a pppd; systemctl status zavik-helper.service; } >> "$OUT/checks.log" 2>&1
  fi
else
  step crash-helper-link-up "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
fi
touch "$WORK/release-crash-helper"
finish_driver 60

# A second ordinary user, outside the group zavik: refused, and the
# refusal is in the helper's journal.
DNAME=other; DOUT=$OUT/other.out
runuser -u other -- env ZAVIK_CHECK_SERVER=10.99.0.1:8000 ZAVIK_FALLBACK_SERVER=10.99.0.1:8000 \
  ZAVIK_BANNER_SERVER=10.99.0.1:8000 ZAVIK_REGISTRATION_SERVER=10.99.0.1:8000 \
  "$DRIVER" --user demo --password demo123 --login-only > "$DOUT" 2>&1
_rc=$?
check second-user-refused "uid $OTHER_UID is refused: $(grep -o 'refused this client: [^:]*' "$DOUT" | head -n 1)" \
  sh -c "[ $_rc -ne 0 ] && grep -q 'zavik-helper refused this client: uid $OTHER_UID' '$DOUT' &&
         journalctl -u zavik-helper.service --no-pager | grep -q 'refused uid $OTHER_UID pid'"

# The purge: the helper stops; its units, folders and files are gone; no
# route or DNS change is left.
snapshot
check purge "dpkg --purge zavik" sh -c "dpkg --purge zavik > '$OUT/dpkg-purge.log' 2>&1"
files > "$WORK/files.after"
diff "$WORK/files.before" "$WORK/files.after" > "$OUT/files.diff"
check purge-files "the root file system's files equal those before the install ($(grep -c '^[<>]' "$OUT/files.diff") differences)" \
  sh -c "[ ! -s '$OUT/files.diff' ]"
check purge-stopped "no zavik unit is loaded or running; /run/zavik is gone" \
  sh -c '! systemctl list-units --all --no-legend "zavik-helper*" | grep -q . && ! pgrep -x zavik-helper && [ ! -e /run/zavik ]'
check purge-machine "routes and resolved's state equal the snapshot" same_as_snapshot

[ $FAILS -eq 0 ] && step all-done "every step passed" || step all-failed "$FAILS step(s) FAILED"
