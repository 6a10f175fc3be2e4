#!/usr/bin/env bash
# Installs what is needed, builds the suite, installs it under
# /opt/vemo/vemo-printer-t580, starts the services an installed system runs
# (printwatch, and scanrelay for the maker's backend) and starts scanwright.
# When no scanner backend is installed there, the simulated one from
# platform-standins is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

bash scripts/install-deps.sh
BUILD_DIR="${VEMO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "${VEMO_JOBS:-$(nproc)}"
$SUDO cmake --install "$BUILD_DIR" >/dev/null

ROOT=/opt/vemo/vemo-printer-t580
BACKEND="$ROOT/scan/sane-vemo-t580.so"
STANDIN="$BUILD_DIR/platform-standins/sane-backend/sane-vemo-t580.so"
if [ ! -e "$BACKEND" ] && [ -f "$STANDIN" ]; then
  echo "No scanner backend at $BACKEND: installing the simulated scanner."
  $SUDO install -m 0755 "$STANDIN" "$BACKEND"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: scanwright is a desktop program and needs a graphical session."
  echo "Run this command from a desktop terminal, or start an X server (for example Xvfb) and set DISPLAY."
  exit 1
fi

# The window lists scanners once printwatch has written its printer list.
# printwatch checks itself that it runs only once.
$SUDO sh -c "nohup '$ROOT/bin/printwatch' >/dev/null 2>&1 &"
# The maker's backend talks to the scanner through scanrelay (port 7003); the
# simulated scanner needs no daemon.
if ! cmp -s "$BACKEND" "$STANDIN" && ! ss -Hltn 'sport = :7003' | grep -q .; then
  echo "Starting the scan server scanrelay."
  $SUDO "$ROOT/bin/scanrelay"
fi
for _ in $(seq 50); do
  [ -e "$ROOT/cfg/printerlist.ini" ] && break
  sleep 0.2
done
[ -e "$ROOT/cfg/printerlist.ini" ] || echo "printwatch has not written $ROOT/cfg/printerlist.ini yet: no scanner is listed until it does."

exec "$ROOT/bin/scanwright"
