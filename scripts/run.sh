#!/usr/bin/env bash
# Installs what is needed, builds the suite, installs it under
# /opt/vemo/vemo-printer-t580 and starts scanwright. When no scanner backend is
# installed there, the simulated one from platform-standins is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

bash scripts/install-deps.sh
BUILD_DIR="${VEMO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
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
exec "$ROOT/bin/scanwright"
