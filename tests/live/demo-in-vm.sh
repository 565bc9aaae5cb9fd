#!/bin/sh
# The live demo, run INSIDE the lab VM (scripts/live-demo.sh starts it): the
# lab of lab-setup.sh, zavik-helper as root, then the Qt client (zavik-client)
# as uid 1000 on Qt's offscreen platform in the client namespace, on this
# machine's real Linux backends through the helper (ZAVIK_MACHINE=linux),
# through its screenshot drive's connect tour: log in,
# the line list, 上海电信1 (10.99.0.11) with route list 101 in the mode of
# config.sh, the window dialling and connected, the disconnect, then 南京电信
# (10.99.0.14), which the server refuses (691). Screenshots go to
# /tmp/lab/screenshots, the client's output to results/client.out.
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
LAB=/tmp/lab
OUT=$LAB/results
mkdir -p "$OUT" "$LAB/screenshots"
. "$LAB/config.sh"
WORK=/tmp/live
mkdir -p "$WORK"
. "$LAB/lab-setup.sh"

start_helper
mkdir -p -m 700 "$WORK/runtime"
chown "$CLIENT_UID:$CLIENT_UID" "$WORK/runtime"
chmod 777 "$LAB/screenshots"
in_cli_as "$CLIENT_UID" env XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen ZAVIK_MACHINE=linux \
  ZAVIK_SCREENSHOT_DIR="$LAB/screenshots" ZAVIK_SCREENSHOT_TOUR=connect \
  ZAVIK_DEMO_LINE=10.99.0.11 ZAVIK_DEMO_REFUSED_LINE=10.99.0.14 ZAVIK_DEMO_ROUTES=101 ZAVIK_DEMO_MODE="$MODE" \
  "$CLIENT" > "$OUT/client.out" 2>&1
rc=$?
grep '^screenshots:' "$OUT/client.out" | sed 's/^/    /' >> "$OUT/summary.txt"
if [ $rc -eq 0 ]; then
  step demo "the client ended with status 0; $(ls "$LAB/screenshots" | wc -l) screenshots"
else
  step demo "FAILED the client ended with status $rc"
fi
cp "$ZAVIK_LOG_FILE" "$OUT/client.log" 2>/dev/null
sync
