# Sourced by the scripts that run INSIDE the live test's busybox VM (in-vm.sh,
# demo-in-vm.sh): the base system (devpts, writable /etc and /var, syslog,
# PPP modules), the network and servers of lab-network.sh with the client in
# the namespace cli, the users (the client's uid 1000 in the group zavik,
# uid 1001 outside it) and zavik-helper's start. Expects OUT (the results
# folder), WORK, SERVER (the demo service program) and HELPER (zavik-helper).
#
# cli has its own resolv.conf (/etc/netns/cli/resolv.conf, which `ip netns
# exec cli` mounts over /etc/resolv.conf): zavik-helper runs there as root
# (start_helper) and the client as uid 1000 in the group zavik (in_cli_as).
LAB=${LAB:-/tmp/lab}
. "$LAB/lab-results.sh"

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

CLI_NS=cli
. "$LAB/lab-network.sh"
mkdir -p /etc/netns/cli
printf '# the client namespace'"'"'s resolver\nnameserver 10.99.0.53\noptions timeout:1\n' > /etc/netns/cli/resolv.conf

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
