#!/bin/sh
# The live scenario, run INSIDE the VM (chrooted into this machine's root,
# read-only; /tmp and /run are tmpfs; /tmp/lab is the host's lab folder).
# The lab (namespaces srv, game, cli and the servers) is lab-setup.sh's;
# zavik-helper runs in cli as root and zavik-live-driver there as uid 1000.
# Results: one "step <name> <seconds>s <detail>" line per step in
# results/summary.txt; a failed check says FAILED.
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
LAB=/tmp/lab
OUT=$LAB/results
mkdir -p "$OUT"
. "$LAB/config.sh"
WORK=/tmp/live
mkdir -p "$WORK"

. "$LAB/lab-setup.sh"

start_helper
check helper "zavik-helper listens in cli as uid $(ps -o uid= -p "$HPID" | tr -d ' ')" \
  sh -c "[ -S /run/zavik/helper.sock ] && [ \"\$(ps -o uid= -p $HPID | tr -d ' ')\" = 0 ]"

########################################################################
# the client
########################################################################
RUN=0
# driver ARGS...: runs the driver in cli as the client's user (uid 1000, in
# the group zavik) in the background; its output goes to $OUT/driver-N.out,
# its pid into DPID. driver_as UID ARGS...: as another user.
driver() { driver_as "$CLIENT_UID" "$@"; }
driver_as() {
  RUN=$((RUN+1))
  DOUT=$OUT/driver-$RUN.out
  _as=$1; shift
  note "driver run $RUN as uid $_as: $*"
  # Started itself in the background (no subshell between): DPID is the
  # driver's pid, as `ip netns exec` and setpriv exec it.
  ip netns exec cli setpriv --reuid="$_as" --regid="$_as" --groups="$(groups_of "$_as")" --inh-caps=-all \
    "$DRIVER" --user demo --password demo123 "$@" > "$DOUT" 2>&1 &
  DPID=$!
}
# wait_line TEXT SECONDS: waits until the driver printed a line starting with TEXT
wait_line() {
  _i=0
  while ! grep -q "^$1" "$DOUT"; do
    kill -0 "$DPID" 2>/dev/null || grep -q "^$1" "$DOUT" || return 1
    [ $_i -ge $(($2*10)) ] && return 1
    sleep 0.1; _i=$((_i+1))
  done
}
# finish_driver SECONDS: waits for the driver's exit step, kills a driver
# that does not get there, and sets _rc to its exit status
finish_driver() {
  wait_line "step exit" "$1" || { note "driver $RUN did not exit in $1 s: killed"; kill -9 "$DPID" 2>/dev/null; }
  wait "$DPID"; _rc=$?
}
driver_steps() { grep '^step \|^message ' "$DOUT" | sed 's/^/    driver: /' >> "$OUT/summary.txt"; }
routes() { ip -n cli -4 route show table main; }
snapshot() { routes > "$WORK/routes.before"; cp /etc/netns/cli/resolv.conf "$WORK/resolv.before"; }
exited_clean() { [ "$_rc" -eq 0 ] && same_as_snapshot; }
same_as_snapshot() {
  routes > "$WORK/routes.after"
  diff "$WORK/routes.before" "$WORK/routes.after" && cmp "$WORK/resolv.before" /etc/netns/cli/resolv.conf
}
nothing_left() { # no client pppd or xl2tpd, no peer file, no pid or run files of the dial-up backend
  ! pgrep -af 'phonebook/zavik-' && ! pgrep -af 'dialup/xl2tpd.conf' &&
    [ -z "$(ls -A /var/lib/zavik/phonebook 2>/dev/null)" ] && ! ls /run/ppp-zavik-*.pid 2>/dev/null &&
    [ -z "$(ls -A /run/zavik/dialup 2>/dev/null)" ]
}
# wait_for SECONDS COMMAND...: until the command succeeds, at most SECONDS
wait_for() {
  _t=$1; shift; _i=0
  until "$@" >> "$OUT/checks.log" 2>&1; do
    [ $_i -ge $((_t*10)) ] && return 1
    sleep 0.1; _i=$((_i+1))
  done
}
same_nameservers() { grep '^nameserver' /etc/netns/cli/resolv.conf | cmp -s - "$WORK/ns.before"; }
same_routes() { routes | cmp -s - "$WORK/routes.before"; }
nothing_undone() { ! same_nameservers && ! same_routes; }
clean_after_refusal() { exited_clean && nothing_left; }
game_via_ppp() { ip -n cli route get 198.18.1.1 | tee /dev/stderr | grep -q ' dev ppp'; }
dns_overridden() { ! grep -q '^nameserver 10.99.0.53' /etc/netns/cli/resolv.conf && grep -q '^nameserver' /etc/netns/cli/resolv.conf; }

# round MODE NAME ROUTE-LIST CHECKS: log in, 上海电信1 (10.99.0.11, own
# account) with the route list's option, link up, CHECKS NAME while it is
# up, disconnect, and nothing left afterwards.
round() {
  snapshot
  _release=$WORK/release-$2
  driver --line 10.99.0.11 --mode "$1" $3 --dns 10.99.0.61,10.99.0.62 --hold-until "$_release"
  if wait_line "link up" 90; then
    step "$2-link-up" "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
    routes > "$OUT/routes-$2-up.txt"; cp /etc/netns/cli/resolv.conf "$OUT/resolv-$2-up.txt"
    "$4" "$2"
  else
    step "$2-link-up" "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
  fi
  touch "$_release"
  finish_driver 60
  driver_steps
  check "$2-disconnect" "driver exit $_rc; routes and resolv.conf as before the connect" exited_clean
  check "$2-clean" "no pppd, peer file or pid file left" nothing_left
}

# Game 101: its routes through ppp0, a game address answering through the
# tunnel, the DNS override.
game_checks() {
  check "$1-game-routes" "198.18.1.1 goes through ppp" game_via_ppp
  check "$1-ping" "a game address answers through the tunnel" cli ping -c 2 -W 3 198.18.1.1
  check "$1-dns" "the DNS override is in resolv.conf: $(grep '^nameserver' /etc/netns/cli/resolv.conf | tr '\n' ' ')" dns_overridden
}

round 1 mode1 "--game 101" game_checks
round 2 mode2 "--game 101" game_checks

# All traffic (the all-games route list): no game
# routes; 0.0.0.0/1 and 128.0.0.0/1 on ppp send everything else through the
# tunnel (203.0.113.7, in no route list, answers only through it) while the
# machine's default route stays; the server, beyond the gateway, keeps the
# way it had by the backend's host route (the client's protocol 165), so the
# tunnel's own packets stay on the LAN; afterwards the routes equal the
# snapshot (the pair went with ppp0, the host route was removed).
all_via_ppp() {
  routes | tee /dev/stderr | grep -q '^0\.0\.0\.0/1 dev ppp' && routes | grep -q '^128\.0\.0\.0/1 dev ppp' &&
    ! routes | grep -q '^198\.18\.' &&
    ip -n cli route get 203.0.113.7 | tee /dev/stderr | grep -q ' dev ppp' &&
    ip -n cli route show default | grep -q '^default via 10\.99\.0\.1 dev veth-c' &&
    routes | grep -q '^10\.99\.0\.11 via 10\.99\.0\.1 dev veth-c proto 165' &&
    ip -n cli route get 10.99.0.11 | tee /dev/stderr | grep -q ' via 10\.99\.0\.1 dev veth-c'
}
all_traffic_checks() {
  check "$1-routes" "no game route; 0.0.0.0/1 and 128.0.0.0/1 on ppp; the default route stays the machine's; the server's host route via 10.99.0.1" all_via_ppp
  check "$1-ping" "203.0.113.7 (in no route list) answers through the tunnel" cli ping -c 2 -W 3 203.0.113.7
  sleep 3
  check "$1-stays-up" "the link is still up 3 s later (its own packets do not go into it)" \
    sh -c "ip -n cli link show | grep -q ' ppp[0-9]*:' && ip netns exec cli ping -c 1 -W 3 203.0.113.7"
  check "$1-dns" "the DNS override is in resolv.conf" dns_overridden
}
for mode in 1 2; do
  round $mode all-traffic-mode$mode --all-games all_traffic_checks
  check "all-traffic-mode$mode-outside" "203.0.113.7 is unreachable again" sh -c '! ip netns exec cli ping -c1 -W1 203.0.113.7'
done

# A line whose credentials the server refuses, in each mode.
for mode in 1 2; do
  snapshot
  driver --line 10.99.0.14 --mode $mode --expect-status "错误：691 用户名和密码无法验证"
  finish_driver 90
  driver_steps
  check refused-mode$mode "driver exit $_rc; the status label reads 错误：691 用户名和密码无法验证" sh -c "[ $_rc -eq 0 ]"
  check refused-mode$mode-left "routes and resolv.conf as before; no pppd, peer file or pid file" clean_after_refusal
done

# The users: the driver as uid 1000, the helper as uid 0 (as the helper saw them).
check uids "$(grep -o 'client uid [0-9]* helper uid [0-9]*' "$OUT/driver-1.out")" \
  grep -q "client uid $CLIENT_UID helper uid 0 (the helper sees uid $CLIENT_UID)" "$OUT/driver-1.out"

# kill -9 of the client with the link up: the helper restores the machine at
# once (routes and resolv.conf as before within 2 s), without a client start.
snapshot
grep '^nameserver' "$WORK/resolv.before" > "$WORK/ns.before"
driver --line 10.99.0.11 --mode 1 --game 101 --dns 10.99.0.61,10.99.0.62 --hold-until "$WORK/never"
if wait_line "link up" 90; then
  step crash-client-link-up "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
  kill -9 "$DPID"; wait "$DPID" 2>/dev/null
  _t0=$(now)
  if wait_for 2 same_as_snapshot; then
    step crash-client-restored "routes and resolv.conf as before $(awk -v a="$_t0" -v b="$(now)" 'BEGIN{printf "%.1f", b-a}') s after kill -9 of the client (uid $CLIENT_UID), no client start"
  else
    step crash-client-restored "FAILED routes or resolv.conf not back 2 s after kill -9; see checks.log"; FAILS=$((FAILS+1))
    { routes; cat /etc/netns/cli/resolv.conf; } >> "$OUT/checks.log" 2>&1
  fi
  if wait_for 10 nothing_left; then step crash-client-left "no pppd, peer file or pid file left"
  else step crash-client-left "FAILED something of the link is left"; FAILS=$((FAILS+1)); fi
else
  step crash-client-link-up "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
fi

# kill -9 of the helper with the link up: nothing is undone then; the
# helper's next start (systemd restarts it) undoes it from its journal.
snapshot
grep '^nameserver' "$WORK/resolv.before" > "$WORK/ns.before"
driver --line 10.99.0.11 --mode 1 --game 101 --dns 10.99.0.61,10.99.0.62 --hold-until "$WORK/release-helper-crash"
if wait_line "link up" 90; then
  step crash-helper-link-up "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
  kill -9 "$HPID"; wait "$HPID" 2>/dev/null
  sleep 1
  check crash-helper-left "after kill -9 of the helper: the DNS override stays, the routes are not the snapshot's" \
    nothing_undone
  # The client goes (its teardown finds no helper), then the helper starts again.
  touch "$WORK/release-helper-crash"
  finish_driver 60
  driver_steps
  start_helper
  if wait_for 15 same_routes && wait_for 5 same_nameservers && wait_for 10 nothing_left; then
    step crash-helper-recovered "the helper's next start undid routes, DNS servers and the link from its journal"
  else
    step crash-helper-recovered "FAILED see checks.log"; FAILS=$((FAILS+1))
    { routes; cat /etc/netns/cli/resolv.conf; pgrep -a pppd; } >> "$OUT/checks.log" 2>&1
  fi
else
  step crash-helper-link-up "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
fi

# A second user, outside the group zavik: refused, and the helper logs it.
# (Its own failed step stays in its output and checks.log: the summary's
# FAILED marks are the test's.)
driver_as "$OTHER_UID" --login-only
finish_driver 30
cat "$DOUT" >> "$OUT/checks.log"
check second-user-refused "uid $OTHER_UID is refused: $(grep -o 'refused this client: [^:]*' "$DOUT" | head -n 1)" \
  sh -c "[ $_rc -ne 0 ] && grep -q 'zavik-helper refused this client: uid $OTHER_UID may not change the network' $DOUT &&
         grep -q 'refused uid $OTHER_UID pid' $OUT/helper.log"

cp "$ZAVIK_LOG_FILE" "$OUT/client.log" 2>/dev/null
[ $FAILS -eq 0 ] && step all-done "every step passed" || step all-failed "$FAILS step(s) FAILED"
sync
