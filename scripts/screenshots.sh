#!/usr/bin/env bash
# Renders scanwright's window panes and small dialogs in English and in
# Chinese under Xvfb, with the embedded CJK font, into PNG files:
#   BUILD_DIR/screenshots/en/*.png and BUILD_DIR/screenshots/zh/*.png
# and the pages of printkeeper and the window of flashwell into
# BUILD_DIR/screenshots/tools/*.png (scripts/screenshots-tools.sh).
# Fails when a picture comes out blank.
#
#   scripts/screenshots.sh [BUILD_DIR] [--docs]
#
# BUILD_DIR defaults to "build". --docs also copies the main frame pictures
# into docs/ for the README. SCREENSHOTS_NO_BUILD=1 uses the renderer as built.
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
  cmake --build "$BUILD_DIR" --target scanwright_screenshots >/dev/null
fi
RENDERER="$BUILD_DIR/scanwright/tools/scanwright_screenshots"
[ -x "$RENDERER" ] || { echo "missing $RENDERER" >&2; exit 1; }

OUT="$BUILD_DIR/screenshots"
rm -rf "$OUT"
# Leaks inside the X libraries are not the pictures' concern.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset LANGUAGE
export LC_ALL=C.UTF-8

status=0
for lang in en zh; do
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
      "$RENDERER" "$lang" "$OUT/$lang" || status=1
  else
    echo "xvfb-run not found: rendering offscreen" >&2
    QT_QPA_PLATFORM=offscreen "$RENDERER" "$lang" "$OUT/$lang" || status=1
  fi
done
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
