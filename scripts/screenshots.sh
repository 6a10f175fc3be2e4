#!/usr/bin/env bash
# Pictures of scanwright's window as the running program shows it, in English
# and in Chinese under Xvfb: the window starts against the simulated scanner
# in a private install root (testkit/sandbox.sh, which needs root: the script
# asks sudo for that step), lists it, and is worked as a user would (advanced
# settings, Browse, a feeder scan, the result page and its dialogs). PNG files:
#   BUILD_DIR/screenshots/en/*.png and BUILD_DIR/screenshots/zh/*.png
# and the pages of printkeeper and the window of flashwell into
# BUILD_DIR/screenshots/tools/*.png (scripts/screenshots-tools.sh).
# Fails when a picture comes out blank or a state never shows.
#
#   scripts/screenshots.sh [BUILD_DIR] [--docs]
#
# BUILD_DIR defaults to "build". --docs also copies the main frame pictures
# into docs/ for the README. SCREENSHOTS_NO_BUILD=1 uses the programs as built.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=build
DOCS=0
for arg in "$@"; do
  case "$arg" in
    --docs) DOCS=1 ;;
    *) BUILD_DIR=$arg ;;
  esac
done

if [ "${SCREENSHOTS_NO_BUILD:-0}" != 1 ]; then
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
  fi
  cmake --build "$BUILD_DIR" --target scanwright_screenshots sane_vemo_t580_standin >/dev/null
fi
RENDERER="$(cd "$BUILD_DIR" && pwd)/scanwright/tools/scanwright_screenshots"
BACKEND="$(cd "$BUILD_DIR" && pwd)/platform-standins/sane-backend/sane-vemo-t580.so"
for built in "$RENDERER" "$BACKEND"; do
  [ -f "$built" ] || { echo "missing $built" >&2; exit 1; }
done
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

OUT="$BUILD_DIR/screenshots"
rm -rf "$OUT"
# Leaks inside the X libraries are not the pictures' concern.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset LANGUAGE
export LC_ALL=C.UTF-8

# Each language starts in a fresh private install root holding the simulated
# scanner and a printer list, so that the window lists it; pages come slowly
# enough to show the progress.
WORK="$(mktemp -d)"
trap '$SUDO rm -rf --one-file-system "$WORK"' EXIT
printf 'block_delay_ms = 100\n' > "$WORK/standin.conf"
if command -v xvfb-run >/dev/null; then
  DISPLAY_RUN=(xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp")
  PLATFORM=xcb
else
  echo "xvfb-run not found: rendering offscreen" >&2
  DISPLAY_RUN=()
  PLATFORM=offscreen
fi

status=0
mkdir -p "$OUT"
for lang in en zh; do
  root="$WORK/root-$lang"
  for d in bin cfg data log scan scan/tmp tool temp; do mkdir -p "$root/$d"; done
  cp "$BACKEND" "$root/scan/sane-vemo-t580.so"
  printf '[Main]\n' > "$root/cfg/printerlist.ini"
  # An empty home folder, so that the file dialogs show nothing of the machine.
  home="$WORK/home-$lang/user"
  mkdir -p "$home"
  $SUDO env HOME="$home" ASAN_OPTIONS="$ASAN_OPTIONS" LC_ALL="$LC_ALL" QT_QPA_PLATFORM="$PLATFORM" \
    VEMO_SANE_STANDIN_CONFIG="$WORK/standin.conf" \
    testkit/sandbox.sh --root "$root" -- "${DISPLAY_RUN[@]}" "$RENDERER" "$lang" "$OUT/$lang" || status=1
done
if [ -n "$SUDO" ]; then $SUDO chown -R "$(id -u):$(id -g)" "$OUT"; fi
# The maintenance tool's pages and the firmware updater's window.
# shellcheck source=scripts/screenshots-tools.sh
source scripts/screenshots-tools.sh
vemo_tool_screenshots "$BUILD_DIR" "$OUT/tools" || status=1
[ "$status" = 0 ] || { echo "some pictures are blank or missing" >&2; exit 1; }

if [ "$DOCS" = 1 ]; then
  mkdir -p docs
  cp "$OUT/en/main_frame.png" docs/scanwright-main-frame-en.png
  cp "$OUT/zh/main_frame.png" docs/scanwright-main-frame-zh.png
  echo "docs/scanwright-main-frame-en.png docs/scanwright-main-frame-zh.png updated"
fi
