#!/usr/bin/env bash
# printwatch under queue churn: a private cupsd with network queues that are
# removed and added without pause, while the service's memory, descriptors,
# threads and child processes are sampled.
#
#   bench/printwatch/churn.sh BUILD_DIR [seconds] [queues] [sample-seconds]
#
# Defaults: 600 s, 50 queues, a sample every 30 s. Runs as root in the test
# sandbox (private mount and network namespaces, private install root and
# /etc/cups). The queue count swings between `queues` and `queues` - 20, so
# the service never sees more queues than at its start: what it holds at the
# end beyond its start is not explained by a larger list. Two simulated
# printers answer (one Busy, one Ready); the other queues' printers do not
# exist, as network printers that are switched off. Columns: seconds, VmRSS,
# open descriptors, the same without the capture files of lpstat runs under
# way, threads, child processes, queues in CUPS, queues in the list file.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"

if [ -z "${VEMO_CHURN_INNER:-}" ]; then
  [ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [seconds] [queues] [sample-seconds]" >&2; exit 2; }
  build="$(cd "$1" && pwd)"
  work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-churn.XXXXXX")"
  chmod 755 "$work"
  mkdir -p "$work/cups/root/ppd"
  set +e
  VEMO_CHURN_INNER=1 VEMO_CHURN_WORK="$work" "$source_dir/testkit/sandbox.sh" --net \
    --cups "$work/cups/root" "$0" "$build" "${@:2}"
  rc=$?
  set -e
  rm -rf --one-file-system "$work"
  exit $rc
fi

build="$1"
duration="${2:-600}"
queues="${3:-50}"
every="${4:-30}"
low=$((queues > 20 ? queues - 20 : 1))
work="$VEMO_CHURN_WORK"
cups="$work/cups"
pids=()
cleanup() {
  # The service's namespace starter takes the service with it when killed.
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The private cupsd, on a Unix socket only.
for d in state spool cache log tmp bin/backend; do mkdir -p "$cups/$d"; done
for d in cgi-bin daemon driver filter monitor notifier; do ln -s "/usr/lib/cups/$d" "$cups/bin/$d"; done
ln -s /usr/lib/cups/backend/socket "$cups/bin/backend/socket"
cat > "$cups/cupsd.conf" <<EOF
LogLevel warn
Listen $cups/cups.sock
Browsing No
WebInterface No
DirtyCleanInterval 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
cat > "$cups/cups-files.conf" <<EOF
ServerRoot $cups/root
StateDir $cups/state
CacheDir $cups/cache
RequestRoot $cups/spool
TempDir $cups/tmp
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
ServerBin $cups/bin
DataDir /usr/share/cups
SystemGroup root
User lp
Group lp
EOF
export CUPS_SERVER="$cups/cups.sock"
cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do lpstat -r 2>/dev/null | grep -q 'is running' && break; sleep 0.1; done

cat > "$cups/model.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "VEMO.PPD"
*Manufacturer: "Vemo"
*Product: "(Vemo P410N)"
*ModelName: "Vemo P410N"
*ShortNickName: "Vemo P410N"
*NickName: "Vemo P410N"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
EOF

# Queue k prints to 127.0.<k / 250>.<k % 250 + 1>; queues 0 and 1 have a
# simulated printer.
address() { echo "127.0.$(($1 / 250)).$(($1 % 250 + 1))"; }
# lpadmin may fail when cupsd is slow to answer on a busy machine; such a
# change is counted and the churn goes on.
failed=0
add_queue() {
  if lpadmin -p "q$1" -E -v "socket://$(address "$1"):9100" -P "$cups/model.ppd" 2>/dev/null; then
    live+=("$1")
  else
    failed=$((failed + 1))
  fi
}
remove_queue() {
  if lpadmin -x "q${live[$1]}" 2>/dev/null; then
    live=("${live[@]:0:$1}" "${live[@]:$(($1 + 1))}")
  else
    failed=$((failed + 1))
  fi
}
for s in 0 1; do
  if [ "$s" = 0 ]; then echo status=0x02 > "$work/reply$s"; else echo status=0x00 > "$work/reply$s"; fi
  "$build/platform-standins/netprinter/netprinter" "$(address "$s")" "$work/reply$s" &
  pids+=($!)
done
live=()
next=0
while [ "${#live[@]}" -lt "$queues" ]; do add_queue "$next"; next=$((next + 1)); done

# The service runs first in a PID namespace of its own, so that its
# single-instance test sees no other printwatch of the machine.
unshare --pid --fork --mount-proc --kill-child -- "$build/printwatch/printwatch" &
starter=$!
pids+=($starter)
service=""
for _ in $(seq 300); do
  service="$(pgrep -P "$starter" || true)"
  [ -n "$service" ] && break
  sleep 0.1
done
[ -n "$service" ] || { echo "printwatch did not start" >&2; exit 1; }

# Descriptors: all, and those other than the capture files of the lpstat
# runs under way (one per child), from one listing.
sample() {
  local rss fds captures threads children count
  [ -d "/proc/$service" ] || { echo "printwatch ended" >&2; exit 1; }
  rss="$(awk '/^VmRSS/ {print $2}' "/proc/$service/status")"
  local targets
  targets="$(find "/proc/$service/fd" -mindepth 1 -printf '%l\n' 2>/dev/null || true)"
  fds="$(grep -c . <<<"$targets" || true)"
  captures="$(grep -c '/cfg/.*\.tmp' <<<"$targets" || true)"
  threads="$(ls "/proc/$service/task" | wc -l)"
  children="$(pgrep -c -P "$service" || true)"
  count="$(sed -n 's/^Count=//p' /opt/vemo/vemo-printer-t580/cfg/printerlist.ini 2>/dev/null || true)"
  printf '%6s %9s %5s %7s %7s %8s %6s %6s\n' "$1" "$rss" "$fds" $((fds - captures)) "$threads" \
    "$children" "${#live[@]}" "${count:-?}"
}

# Let the service settle on the full list before the first sample.
for _ in $(seq 600); do
  [ "$(sed -n 's/^Count=//p' /opt/vemo/vemo-printer-t580/cfg/printerlist.ini 2>/dev/null)" = "$queues" ] && break
  sleep 0.1
done
sleep 10
printf '%6s %9s %5s %7s %7s %8s %6s %6s\n' t/s rss/kB fds fds-cap threads children queues listed
start=$SECONDS
sample 0
last=$start
shrinking=1
changes=0
while [ $((SECONDS - start)) -lt "$duration" ]; do
  if [ "$shrinking" = 1 ]; then
    # Drop a queue at random (the simulated printers' queues stay).
    remove_queue $((2 + RANDOM % (${#live[@]} - 2)))
    [ "${#live[@]}" -gt "$low" ] || shrinking=0
  else
    add_queue "$next"
    next=$((next + 1))
    [ "${#live[@]}" -lt "$queues" ] || shrinking=1
  fi
  changes=$((changes + 1))
  if [ $((SECONDS - last)) -ge "$every" ]; then
    last=$SECONDS
    sample $((SECONDS - start))
  fi
done
# Back to the full count, then let the service settle.
while [ "${#live[@]}" -lt "$queues" ]; do add_queue "$next"; next=$((next + 1)); changes=$((changes + 1)); done
sleep 30
sample "$((SECONDS - start))"
echo "queue additions and removals: $changes ($failed refused by a slow cupsd)"
