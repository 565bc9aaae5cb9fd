# Sourced by the lab scripts that run INSIDE a VM (lab-setup.sh for the
# live test's busybox VM, tests/desktop's systemd VM): the network
# namespaces and the real servers. The client's side is the namespace
# CLI_NS (default cli), or the VM's own network when CLI_NS is empty (the
# desktop VM, where systemd starts zavik-helper). Expects OUT, WORK, SERVER
# and lab-setup.sh's step, check and note.
#
# Namespaces:
#   srv   10.99.0.1/24 on a veth to the client, and the catalogue's line
#         addresses 10.99.0.11-33: pptpd, an xl2tpd LNS (plain L2TP), the
#         demo account service on 10.99.0.1:8000 with its lines moved into
#         10.99.0.0/24. Forwards to the game network; knows the tunnels' peers.
#   game  198.18.1.1 (in route list 101, 英雄联盟) and 203.0.113.7 (in no
#         route list) behind srv; it routes back only to the tunnels'
#         address pools, so it answers the client only through a tunnel.
#   the client's side: 10.99.0.2/29, default route via 10.99.0.1. Its
#         network is 10.99.0.0-7 only, so the line addresses are beyond the
#         gateway 10.99.0.1, as a VPN server on the internet is.
CLI_NS=${CLI_NS-cli}
# cli COMMAND...: the command on the client's side
cli() { if [ -n "$CLI_NS" ]; then ip netns exec "$CLI_NS" "$@"; else "$@"; fi; }
[ -z "$CLI_NS" ] || ip netns add "$CLI_NS"
ip netns add srv
ip netns add game
ip link add veth-s netns srv type veth peer name veth-c ${CLI_NS:+netns $CLI_NS}
ip link add veth-g netns srv type veth peer name veth-h netns game
ip -n srv addr add 10.99.0.1/24 dev veth-s
for n in 11 12 13 14 15 21 22 23 31 32 33; do ip -n srv addr add 10.99.0.$n/32 dev veth-s; done
ip -n srv addr add 10.98.0.1/30 dev veth-g
ip -n game addr add 10.98.0.2/30 dev veth-h
ip -n game addr add 198.18.1.1/24 dev lo
ip -n game addr add 203.0.113.7/32 dev lo
cli ip addr add 10.99.0.2/29 dev veth-c
for ns in srv game; do ip -n $ns link set lo up; done
cli ip link set lo up
ip -n srv link set veth-s up; ip -n srv link set veth-g up
cli ip link set veth-c up; ip -n game link set veth-h up
cli ip route add default via 10.99.0.1
# Echo requests without privilege (ICMP datagram sockets), as desktop
# distributions allow them: the client's latency tests run as uid 1000.
cli sysctl -qw net.ipv4.ping_group_range="0 2147483647"
ip -n srv route add 198.18.0.0/15 via 10.98.0.2
ip -n srv route add 203.0.113.0/24 via 10.98.0.2
ip -n game route add 10.100.0.0/16 via 10.98.0.1
ip -n game route add 10.101.0.0/16 via 10.98.0.1  # both LNS pools
ip netns exec srv sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'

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
  cli sh -c 'grep -q "^listening on 10.99.0.1:8000" '"$OUT"'/demo-server.log && ping -c1 -W2 10.99.0.14'
check servers-beyond-gateway "the line addresses are reached through the gateway 10.99.0.1" \
  cli sh -c 'ip route get 10.99.0.11 | grep -q " via 10\.99\.0\.1 dev veth-c"'
check no-game-route "the game address and 203.0.113.7 are unreachable outside a tunnel" \
  cli sh -c '! ping -c1 -W1 198.18.1.1 && ! ping -c1 -W1 203.0.113.7'

