#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. CTest's summary ends the
# output; a test that was skipped fails the run, named with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

# The whole-program tests run in private mount and network namespaces, and
# the packages are installed with apt-get: both need root.
if [ "$(id -u)" != 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    echo "scripts/test.sh: needs root (package install, test namespaces); running it through sudo" >&2
    exec sudo --preserve-env=VEMO_JOBS,VEMO_TEST_BUILD_DIR,VEMO_TEST_TIME_SCALE bash "$0" "$@"
  fi
  echo "scripts/test.sh: needs root (package install, test namespaces); run it as root or install sudo" >&2
  exit 1
fi

bash scripts/install-deps.sh
BUILD_DIR="${VEMO_TEST_BUILD_DIR:-build-tests}"
JOBS="${VEMO_JOBS:-$(nproc)}"
# CI machines are shared: every wait in the tests and every test's time limit
# is this many times what a quiet machine needs (a bound, not a delay).
TIME_SCALE="${VEMO_TEST_TIME_SCALE:-4}"

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVEMO_BUILD_TESTS=ON -DVEMO_SANITIZE=ON -DVEMO_TEST_TIME_SCALE="$TIME_SCALE" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
SOURCE_DIR="$PWD"
cd "$BUILD_DIR"
set +e
ctest --output-on-failure --no-label-summary -j "$JOBS" --timeout 900 --output-junit ctest-results.xml
status=$?
set -e
# Everything the tests need is installed above, so a test that skipped did
# not test what it claims: that fails the run.
if ! python3 "$SOURCE_DIR/testkit/skipped_tests.py" ctest-results.xml >&2; then
  echo "scripts/test.sh: the tests above were skipped" >&2
  [ "$status" != 0 ] || status=1
fi
exit "$status"
