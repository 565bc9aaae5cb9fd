# Sourced by the scripts that run INSIDE the lab VM (in-vm.sh, demo-in-vm.sh):
# the base system (devpts, writable /etc and /var, syslog, PPP modules), the
# network namespaces and the real servers, the users (the client's uid 1000
# in the group zavik, uid 1001 outside it) and zavik-helper's start, and the
# result helpers (step, check, note). Expects OUT (the results folder), WORK,
# SERVER (the demo service program) and HELPER (zavik-helper).
#
# Namespaces:
#   srv   10.99.0.1/24 on a veth to cli, and the catalogue's line addresses
#         10.99.0.11-33: pptpd, an xl2tpd LNS (plain L2TP), the demo account
#         service on 10.99.0.1:8000 with its lines moved into 10.99.0.0/24.
#         Forwards to the game network; knows the tunnels' peers.
#   game  198.18.1.1 (in route list 101, 英雄联盟) and 203.0.113.7 (in no
#         route list) behind srv; it routes back only to the tunnels'
#         address pools, so it answers the client only through a tunnel.
#   cli   10.99.0.2/29, default route via 10.99.0.1, its own resolv.conf
#         (/etc/netns/cli/resolv.conf, which `ip netns exec cli` mounts over
#         /etc/resolv.conf): zavik-helper runs here as root (start_helper) and
#         the client as uid 1000 in the group zavik (as_client). Its network
#         is 10.99.0.0-7 only, so the line addresses are beyond the gateway
#         10.99.0.1, as a VPN server on the internet is.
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

########################################################################
# base system
########################################################################
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm    # shared memory (the Qt client's web engine)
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
ip -n game addr add 203.0.113.7/32 dev lo
ip -n cli addr add 10.99.0.2/29 dev veth-c
for ns in srv cli game; do ip -n $ns link set lo up; done
ip -n srv link set veth-s up; ip -n srv link set veth-g up
ip -n cli link set veth-c up; ip -n game link set veth-h up
ip -n cli route add default via 10.99.0.1
# Echo requests without privilege (ICMP datagram sockets), as desktop
# distributions allow them: the client's latency tests run as uid 1000.
ip netns exec cli sysctl -qw net.ipv4.ping_group_range="0 2147483647"
ip -n srv route add 198.18.0.0/15 via 10.98.0.2
ip -n srv route add 203.0.113.0/24 via 10.98.0.2
ip -n game route add 10.100.0.0/16 via 10.98.0.1
ip -n game route add 10.101.0.0/16 via 10.98.0.1  # both LNS pools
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
# One LNS per L2TP line the lab dials: replies must come from the address
# dialled (the kernel's L2TP data socket is connected to it), and xl2tpd
# listens on one address. 10.99.0.11 上海电信1, 10.99.0.14 南京电信.
for n in 11 14; do
  cat > /etc/xl2tpd/lns-$n.conf <<EOF
[global]
port = 1701
listen-addr = 10.99.0.$n
[lns default]
ip range = 10.101.$n.2-10.101.$n.20
local ip = 10.101.$n.1
require authentication = yes
refuse pap = yes
name = l2tpd
ppp debug = yes
pppoptfile = /etc/ppp/options.xl2tpd-lns
length bit = yes
EOF
done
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
for n in 11 14; do
  ip netns exec srv xl2tpd -D -c /etc/xl2tpd/lns-$n.conf -p /run/xl2tpd-lns-$n.pid -C /run/xl2tpd-lns/l2tp-control-$n \
    > "$OUT/xl2tpd-lns-$n.log" 2>&1 &
done
mkdir -p "$WORK/server"
ip netns exec srv "$SERVER" --port 8000 --bind 10.99.0.1 --line-net 10.99.0.0/24 --data-dir "$WORK/server" \
  > "$OUT/demo-server.log" 2>&1 &
i=0
while ! grep -q '^listening on' "$OUT/demo-server.log" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
check servers "pptpd, xl2tpd LNS and the demo account service up" \
  sh -c 'grep -q "^listening on 10.99.0.1:8000" '"$OUT"'/demo-server.log && ip netns exec cli ping -c1 -W2 10.99.0.14'
check servers-beyond-gateway "the line addresses are reached through the gateway 10.99.0.1" \
  sh -c 'ip -n cli route get 10.99.0.11 | grep -q " via 10\.99\.0\.1 dev veth-c"'
check no-game-route "the game address and 203.0.113.7 are unreachable outside a tunnel" \
  sh -c '! ip netns exec cli ping -c1 -W1 198.18.1.1 && ! ip netns exec cli ping -c1 -W1 203.0.113.7'

########################################################################
# users: the client as an ordinary user, the helper as root
########################################################################
# The group whose members may use zavik-helper (the package makes it with
# sysusers.d), the client's user uid 1000 in it, and uid 1001 outside it.
ZAVIK_GID=1500
echo "zavik:x:$ZAVIK_GID:" >> /etc/group
CLIENT_UID=1000
OTHER_UID=1001
# groups_of UID: the supplementary groups of a user here (the group zavik
# for the client's user, its own group for the others)
groups_of() { if [ "$1" = "$CLIENT_UID" ]; then echo "$ZAVIK_GID"; else echo "$1"; fi; }
# in_cli_as UID COMMAND...: the command in cli as that user, no capabilities
# left. (A background job of it is a subshell: kill its process, not the job,
# by starting `ip netns exec cli setpriv ...` itself in the background.)
in_cli_as() {
  _uid=$1; shift
  ip netns exec cli setpriv --reuid="$_uid" --regid="$_uid" --groups="$(groups_of "$_uid")" --inh-caps=-all "$@"
}
# start_helper: zavik-helper as root in cli, in the foreground of a job of
# its own, its log appended to results/helper.log; HPID its pid. Waits until
# it listens.
start_helper() {
  _before=$(grep -c 'running as uid 0' "$OUT/helper.log" 2>/dev/null)
  ip netns exec cli "$HELPER" >> "$OUT/helper.log" 2>&1 &
  HPID=$!
  _i=0
  while [ "$(grep -c 'running as uid 0' "$OUT/helper.log" 2>/dev/null)" = "${_before:-0}" ] && [ $_i -lt 150 ]; do
    sleep 0.1; _i=$((_i+1))
  done
}

# The client's account service and files (its own, in a folder of uid 1000).
export ZAVIK_CHECK_SERVER=10.99.0.1:8000 ZAVIK_FALLBACK_SERVER=10.99.0.1:8000
export ZAVIK_BANNER_SERVER=10.99.0.1:8000 ZAVIK_REGISTRATION_SERVER=10.99.0.1:8000
mkdir -p "$WORK/client/state"
chown -R "$CLIENT_UID:$CLIENT_UID" "$WORK/client"
export ZAVIK_REGISTRY_FILE=$WORK/client/registry ZAVIK_LOG_FILE=$WORK/client/state/client.log
export HOME=$WORK/client
