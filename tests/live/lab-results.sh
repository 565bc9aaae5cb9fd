# Sourced by the scripts that run INSIDE a lab VM: one result line per
# step in $OUT/summary.txt, with the seconds since the previous one; a failed
# check says FAILED and counts in FAILS; checks.log keeps the commands' output.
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
