#!/usr/bin/env bash
# Screenshots of the tray assistant under a private X server with a tray
# manager: the window with printers in several states, and an error balloon.
#
#   scripts/screenshots-printbeacon.sh [BUILD_DIR]
#
# BUILD_DIR (default: build-tests; absolute, or relative to the checkout)
# must hold a built printbeacon. The program runs in the sandbox
# (testkit/sandbox.sh) with a private install root whose printer list and
# status files this script writes as the status service would, and a process
# list of its own, so that a tray assistant running on the desktop is not
# taken for a second copy. The PNGs go to BUILD_DIR/screenshots/.
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  inner=1; shift
else
  inner=0
fi

ROOT=/opt/vemo/vemo-printer-t580
TITLE="岚栖喷墨打印机助手"

# Writes the status reply of one printer as the service stores it: the
# datagram as received (frame head and status body).
#   write_status QUEUE STATUS_BYTE "ERRORS" "WARNINGS" CYAN MAGENTA YELLOW BLACK
write_status() {
  python3 - "$@" <<'PY'
import struct, sys
queue, status, errors, warnings, c, m, y, k = sys.argv[1:9]
def text(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b
def codes(s):
    values = [int(v, 16) for v in s.split()]
    return bytes([len(values)]) + b"".join(struct.pack(">H", v) for v in values)
body = bytes([0]) + b"\0\0" + b"\0\0" + text("Vemo") + text("P210NW") + text("SN-" + queue)
body += b"\0\0" + bytes([int(status, 16)]) + text("1.0.0") + text("")
body += codes(errors) + codes(warnings) + bytes([0]) + b"\0\0" + b"\0\0"
inks = [(0x4143, int(c)), (0x4243, int(m)), (0x4343, int(y)), (0x4043, int(k))]
body += bytes([len(inks)]) + b"".join(struct.pack(">HB", t, 1) + bytes([v]) for t, v in inks)
head = bytes([0xA5]) + struct.pack(">H", len(body) + 4) + bytes([0x50, 0xE0, 0x74, 0x08])
path = "/opt/vemo/vemo-printer-t580/cfg/%s.dat" % queue
with open(path + ".tmp", "wb") as f:
    f.write(head + body)
import os
os.replace(path + ".tmp", path)
PY
}

write_list() {
  cat > "$ROOT/cfg/printerlist.ini" <<'INI'
[Main]
Count=5

[printer_0]
Name=Office_USB
Model=Vemo P210NW
ConnectType=1
Port=Vemo/P210NW?serial=A1B2C3
URI=usb://Vemo/P210NW?serial=A1B2C3

[printer_1]
Name=Office_Net
Model=Vemo P410NW
ConnectType=2
Port=192.168.10.20
URI=socket://192.168.10.20:9100

[printer_2]
Name=Lab_Printer
Model=Vemo P210W
ConnectType=2
Port=192.168.10.21
URI=socket://192.168.10.21:9100

[printer_3]
Name=Front_Desk
Model=Vemo P410N
ConnectType=1
Port=Vemo/P410N?serial=Z9
URI=usb://Vemo/P410N?serial=Z9

[printer_4]
Name=Archive
Model=Vemo P210N
ConnectType=2
Port=192.168.10.30
URI=socket://192.168.10.30:9100
INI
}

if [ "$inner" = 1 ]; then
  out="$1"; program="$2"
  export QT_QPA_PLATFORM=xcb
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$out/.display" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$out/.display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$out/.display")"
  rm -f "$out/.display"
  tray=""
  # The X clients go before the server.
  trap 'set +e; kill $tray 2>/dev/null; wait $tray 2>/dev/null; kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT

  # A grey desktop with a tray at its top right corner.
  xsetroot -solid '#5a6b7a' 2>/dev/null || true
  trayer --edge top --align right --widthtype request --height 32 --transparent false \
    --tint 0x333333 --SetDockType true &
  tray=$!
  sleep 1

  write_list
  write_status Office_USB 00 "" "" 90 75 60 100
  write_status Office_Net 10 "" "6160" 45 30 12 8
  write_status Lab_Printer 00 "6110 6100" "" 50 50 50 50
  write_status Front_Desk 20 "" "" 100 100 100 100

  "$program" &
  beacon=$!
  # The program's visible windows are its tray icon and the main window.
  window=""
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$beacon" 2>/dev/null || true); do
      if xdotool getwindowgeometry "$id" | grep -q 'Geometry: 860x300'; then window="$id"; fi
    done
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "no window" >&2; exit 1; }
  # The list is read every 3 s, the status files every second; balloons of
  # the first reports last 3 s.
  sleep 7
  import -window "$window" "$out/printbeacon-window.png"
  import -window root "$out/printbeacon-desktop.png"

  # A new error on a printer that was Ready: the balloon announces it.
  write_status Office_USB 00 "6120" "" 90 75 60 100
  sleep 1.6
  import -window root "$out/printbeacon-balloon.png"

  kill "$beacon"; wait "$beacon" 2>/dev/null || true
  exit 0
fi

cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build-tests}"
[ -d "$BUILD_DIR" ] || { echo "no build folder: $BUILD_DIR" >&2; exit 1; }
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
PROGRAM="$BUILD_DIR/printbeacon/printbeacon"
[ -x "$PROGRAM" ] || { echo "build printbeacon first: $PROGRAM is missing" >&2; exit 1; }
for tool in Xvfb trayer xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
OUT="$BUILD_DIR/screenshots"
mkdir -p "$OUT"
root="$(mktemp -d "${TMPDIR:-/tmp}/vemo-shots.XXXXXX")"
for d in bin cfg data log scan scan/tmp tool temp; do mkdir -p "$root/$d"; done
status=0
testkit/sandbox.sh --net --pid --root "$root" -- bash "$(pwd)/scripts/screenshots-printbeacon.sh" --inner "$OUT" "$PROGRAM" || status=$?
rm -rf --one-file-system "$root"
ls -1 "$OUT"/printbeacon-*.png
exit $status
