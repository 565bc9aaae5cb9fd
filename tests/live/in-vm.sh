#!/bin/sh
# The live scenario, run INSIDE the VM (chrooted into this machine's root,
# read-only; /tmp and /run are tmpfs; /tmp/lab is the host's lab folder).
#
# Namespaces:
#   srv   10.99.0.1/24 on a veth to cli, and the catalogue's line addresses
#         10.99.0.11-33: pptpd, an xl2tpd LNS (plain L2TP), the demo account
#         service on 10.99.0.1:8000 with its lines moved into 10.99.0.0/24.
#         Forwards to the game network; knows the tunnels' peers.
#   game  198.18.1.1 (in route list 101, 英雄联盟) behind srv; it routes
#         back only to the tunnels' address pools, so it answers the client
#         only through a tunnel.
#   cli   10.99.0.2/24, default route via 10.99.0.1, its own resolv.conf
#         (/etc/netns/cli/resolv.conf): zavik-live-driver runs here.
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

now() { cut -d' ' -f1 /proc/uptime; }
T=$(now)
# step NAME DETAIL...: one result line, with the seconds since the last one
step() {
  _n=$(now)
  _name=$1; shift
  echo "step $_name $(awk -v a="$T" -v b="$_n" 'BEGIN{printf "%.1f", b-a}')s $*" | tee -a "$OUT/summary.txt"
  T=$_n
}
FAILS=0
check() { # check NAME CONDITION-TEXT COMMAND...: a step that passes when the command succeeds
  _name=$1; _what=$2; shift 2
  if "$@" >> "$OUT/checks.log" 2>&1; then step "$_name" "$_what"; else step "$_name" "FAILED $_what"; FAILS=$((FAILS+1)); fi
}
note() { echo "[$(now)] $*" >> "$OUT/checks.log"; }
cli() { ip netns exec cli "$@"; }

########################################################################
# base system
########################################################################
mkdir -p /dev/pts
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
modprobe overlay
for d in etc var; do
  mkdir -p /tmp/ovl/$d.upper /tmp/ovl/$d.work
  mount -t overlay overlay -o lowerdir=/$d,upperdir=/tmp/ovl/$d.upper,workdir=/tmp/ovl/$d.work /$d ||
    { step base "FAILED overlay on /$d"; exit 1; }
done
mkdir -p /run/lock /run/pptp /run/xl2tpd /run/netns /run/xl2tpd-lns
busybox syslogd -n -O "$OUT/syslog.log" &
for m in ppp_generic ppp_async ppp_mppe l2tp_ppp veth; do modprobe "$m" || note "modprobe $m failed"; done
[ -c /dev/ppp ] || { step base "FAILED no /dev/ppp"; exit 1; }

ip netns add srv
ip netns add cli
ip netns add game
ip link add veth-s netns srv type veth peer name veth-c netns cli
ip link add veth-g netns srv type veth peer name veth-h netns game
ip -n srv addr add 10.99.0.1/24 dev veth-s
for n in 11 12 13 14 15 21 22 23 31 32 33; do ip -n srv addr add 10.99.0.$n/32 dev veth-s; done
ip -n srv addr add 10.98.0.1/30 dev veth-g
ip -n game addr add 10.98.0.2/30 dev veth-h
ip -n game addr add 198.18.1.1/24 dev lo
ip -n cli addr add 10.99.0.2/24 dev veth-c
for ns in srv cli game; do ip -n $ns link set lo up; done
ip -n srv link set veth-s up; ip -n srv link set veth-g up
ip -n cli link set veth-c up; ip -n game link set veth-h up
ip -n cli route add default via 10.99.0.1
ip -n srv route add 198.18.0.0/15 via 10.98.0.2
ip -n game route add 10.100.0.0/16 via 10.98.0.1
ip -n game route add 10.101.0.0/16 via 10.98.0.1
ip netns exec srv sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'
mkdir -p /etc/netns/cli
printf '# the client namespace'"'"'s resolver\nnameserver 10.99.0.53\noptions timeout:1\n' > /etc/netns/cli/resolv.conf

########################################################################
# servers
########################################################################
# Accounts the servers accept: the demo account (lines of credential mode 1)
# and nobody else, so 南京电信's own user zvnj14 is refused (691).
cat > /etc/ppp/chap-secrets <<'EOF'
demo * "demo123" *
EOF
chmod 600 /etc/ppp/chap-secrets
cat > /etc/pptpd.conf <<'EOF'
option /etc/ppp/pptpd-options
localip 10.100.0.1
remoteip 10.100.0.2-20
EOF
cat > /etc/ppp/pptpd-options <<EOF
name pptpd
refuse-pap
refuse-chap
refuse-mschap
require-mschap-v2
require-mppe-128
nodefaultroute
nobsdcomp
nodeflate
novj
novjccomp
nologfd
debug
logfile $OUT/pppd-pptp-server.log
EOF
cat > /etc/xl2tpd/lns.conf <<'EOF'
[global]
port = 1701
; the line's own address: replies must come from the address dialled
listen-addr = 10.99.0.11
[lns default]
ip range = 10.101.0.2-10.101.0.20
local ip = 10.101.0.1
require authentication = yes
refuse pap = yes
name = l2tpd
ppp debug = yes
pppoptfile = /etc/ppp/options.xl2tpd-lns
length bit = yes
EOF
cat > /etc/ppp/options.xl2tpd-lns <<EOF
name l2tpd
require-mschap-v2
refuse-pap
refuse-chap
refuse-mschap
refuse-eap
noccp
nodefaultroute
novj
novjccomp
mtu 1400
mru 1400
debug
logfile $OUT/pppd-l2tp-server.log
EOF
ip netns exec srv pptpd -f -c /etc/pptpd.conf -p /run/pptpd.pid > "$OUT/pptpd.log" 2>&1 &
ip netns exec srv xl2tpd -D -c /etc/xl2tpd/lns.conf -p /run/xl2tpd-lns.pid -C /run/xl2tpd-lns/l2tp-control \
  > "$OUT/xl2tpd-lns.log" 2>&1 &
mkdir -p "$WORK/server"
ip netns exec srv "$SERVER" --port 8000 --bind 10.99.0.1 --line-net 10.99.0.0/24 --data-dir "$WORK/server" \
  > "$OUT/demo-server.log" 2>&1 &
i=0
while ! grep -q '^listening on' "$OUT/demo-server.log" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
check servers "pptpd, xl2tpd LNS and the demo account service up" \
  sh -c 'grep -q "^listening on 10.99.0.1:8000" '"$OUT"'/demo-server.log && ip netns exec cli ping -c1 -W2 10.99.0.14'
check no-game-route "the game address is unreachable outside a tunnel" \
  sh -c '! ip netns exec cli ping -c1 -W1 198.18.1.1'

########################################################################
# the client
########################################################################
export ZAVIK_CHECK_SERVER=10.99.0.1:8000 ZAVIK_FALLBACK_SERVER=10.99.0.1:8000
export ZAVIK_BANNER_SERVER=10.99.0.1:8000 ZAVIK_REGISTRATION_SERVER=10.99.0.1:8000
export ZAVIK_REGISTRY_FILE=$WORK/registry ZAVIK_LOG_FILE=$WORK/state/client.log
export HOME=$WORK
RUN=0
# driver ARGS...: runs the driver in cli in the background; its output goes
# to $OUT/driver-N.out, its pid into DPID
driver() {
  RUN=$((RUN+1))
  DOUT=$OUT/driver-$RUN.out
  note "driver run $RUN: $*"
  ip netns exec cli "$DRIVER" --user demo --password demo123 "$@" > "$DOUT" 2>&1 &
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
driver_steps() { grep '^step \|^message ' "$DOUT" | sed 's/^/    driver: /' >> "$OUT/summary.txt"; }
routes() { ip -n cli -4 route show table main; }
snapshot() { routes > "$WORK/routes.before"; cp /etc/netns/cli/resolv.conf "$WORK/resolv.before"; }
exited_clean() { [ "$_rc" -eq 0 ] && same_as_snapshot; }
same_as_snapshot() {
  routes > "$WORK/routes.after"
  diff "$WORK/routes.before" "$WORK/routes.after" && cmp "$WORK/resolv.before" /etc/netns/cli/resolv.conf
}
nothing_left() { # no client pppd or xl2tpd, no peer file, no pid or run files of the dial-up backend
  ! pgrep -af 'phonebook/zavik-' && ! pgrep -af 'zavik/xl2tpd.conf' &&
    [ -z "$(ls -A /var/lib/zavik/phonebook 2>/dev/null)" ] && ! ls /run/ppp-zavik-*.pid 2>/dev/null &&
    [ -z "$(ls -A /run/zavik 2>/dev/null)" ]
}
clean_after_refusal() { exited_clean && nothing_left; }
game_via_ppp() { ip -n cli route get 198.18.1.1 | tee /dev/stderr | grep -q ' dev ppp'; }
dns_overridden() { ! grep -q '^nameserver 10.99.0.53' /etc/netns/cli/resolv.conf && grep -q '^nameserver' /etc/netns/cli/resolv.conf; }

# connect MODE NAME: log in, 上海电信1 (10.99.0.11, own account), game 101,
# link up, checks, disconnect, checks
connect_round() {
  snapshot
  _release=$WORK/release-$2
  driver --line 10.99.0.11 --mode "$1" --game 101 --dns 10.99.0.61,10.99.0.62 --hold-until "$_release"
  if wait_line "link up" 90; then
    step "$2-link-up" "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
    routes > "$OUT/routes-$2-up.txt"; cp /etc/netns/cli/resolv.conf "$OUT/resolv-$2-up.txt"
    check "$2-game-routes" "198.18.1.1 goes through ppp" game_via_ppp
    check "$2-ping" "a game address answers through the tunnel" cli ping -c 2 -W 3 198.18.1.1
    check "$2-dns" "the DNS override is in resolv.conf: $(grep '^nameserver' /etc/netns/cli/resolv.conf | tr '\n' ' ')" dns_overridden
  else
    step "$2-link-up" "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
  fi
  touch "$_release"
  wait_line "step exit" 60
  wait "$DPID"; _rc=$?
  driver_steps
  check "$2-disconnect" "driver exit $_rc; routes and resolv.conf as before the connect" exited_clean
  check "$2-clean" "no pppd, peer file or pid file left" nothing_left
}

connect_round 1 mode1
connect_round 2 mode2

# A line whose credentials the server refuses.
snapshot
driver --line 10.99.0.14 --mode 1 --expect-status "错误：691 用户名和密码无法验证"
wait_line "step exit" 90
wait "$DPID"; _rc=$?
driver_steps
check refused "driver exit $_rc; the status label reads 错误：691 用户名和密码无法验证" sh -c "[ $_rc -eq 0 ]"
check refused-left "routes and resolv.conf as before; no pppd, peer file or pid file" clean_after_refusal

# kill -9 while the link is up, then a start again.
snapshot
grep '^nameserver' "$WORK/resolv.before" > "$WORK/ns.before"
driver --line 10.99.0.11 --mode 1 --game 101 --dns 10.99.0.61,10.99.0.62 --hold-until "$WORK/never"
if wait_line "link up" 90; then
  step crash-link-up "$(grep '^step dial' "$DOUT" | cut -d' ' -f4-)"
  kill -9 "$DPID"; wait "$DPID" 2>/dev/null
  sleep 1
  check crash-left "after kill -9: pppd still up, routes through ppp" sh -c 'pgrep -af "phonebook/zavik-" && ip -n cli route get 198.18.1.1 | grep -q " dev ppp"'
  driver --login-only
  wait_line "step exit" 90
  wait "$DPID"; rc=$?
  driver_steps
  routes > "$WORK/routes.after"
  grep '^nameserver' /etc/netns/cli/resolv.conf > "$WORK/ns.after"
  sleep 1
  if [ $rc -eq 0 ] && diff "$WORK/routes.before" "$WORK/routes.after" >> "$OUT/checks.log" 2>&1 &&
     cmp "$WORK/ns.before" "$WORK/ns.after" >> "$OUT/checks.log" 2>&1 && nothing_left >> "$OUT/checks.log" 2>&1; then
    step crash-recovered "the next start undid routes and DNS servers; the stale pppd is gone"
  else
    step crash-recovered "FAILED driver exit $rc; see checks.log"; FAILS=$((FAILS+1))
    { routes; cat /etc/netns/cli/resolv.conf; pgrep -a pppd; } >> "$OUT/checks.log" 2>&1
  fi
else
  step crash-link-up "FAILED $(tail -n 3 "$DOUT" | tr '\n' ' ')"; FAILS=$((FAILS+1))
fi

cp "$ZAVIK_LOG_FILE" "$OUT/client.log" 2>/dev/null
[ $FAILS -eq 0 ] && step all-done "every step passed" || step all-failed "$FAILS step(s) FAILED"
sync
