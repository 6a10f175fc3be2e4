#!/usr/bin/env bash
# Renders the windows of printkeeper (every page) and flashwell under Xvfb
# into PNG files: BUILD_DIR/screenshots/tools/*.png. Fails when a picture
# comes out blank.
#
#   scripts/screenshots-tools.sh [BUILD_DIR]
#
# BUILD_DIR defaults to "build". The renderers write a sample printer list,
# so they run inside testkit/sandbox.sh (a private install root; needs root
# or sudo for its namespaces). Another script can source this file and call
# vemo_tool_screenshots BUILD_DIR OUT_DIR.
set -euo pipefail

vemo_tool_screenshots() {
  local build_dir=$1 out=$2
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ "${SCREENSHOTS_NO_BUILD:-0}" != 1 ]; then
    if [ ! -f "$build_dir/build.ninja" ]; then
      cmake -S "$root" -B "$build_dir" -G Ninja >/dev/null
    fi
    cmake --build "$build_dir" --target printkeeper_screenshots flashwell_screenshots >/dev/null
  fi
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo -E"
  local status=0 renderer
  for renderer in printkeeper/tools/printkeeper_screenshots flashwell/tools/flashwell_screenshots; do
    # Leaks inside the X libraries are not the pictures' concern.
    ASAN_OPTIONS="detect_leaks=0" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
      $sudo "$root/testkit/sandbox.sh" -- "$build_dir/$renderer" "$out" || status=1
  done
  return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  cd "$(dirname "$0")/.."
  BUILD_DIR="${1:-build}"
  BUILD_DIR="$(mkdir -p "$BUILD_DIR" && cd "$BUILD_DIR" && pwd)"
  vemo_tool_screenshots "$BUILD_DIR" "$BUILD_DIR/screenshots/tools"
fi
