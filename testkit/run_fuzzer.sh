#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SECONDS [CORPUS_DIR]
# Runs a fuzz target for a bounded time. New corpus inputs go to a scratch
# folder, never into the source corpus, and are dropped afterwards. An input
# that crashes the target (or times out, or runs out of memory) is kept in
# VEMO_FUZZ_ARTIFACTS (default: fuzz-artifacts beside the target) and named
# in the output. One input may take 10 s, times VEMO_TEST_TIME_SCALE on a busy
# machine.
set -euo pipefail
fuzzer="$1"; seconds="$2"; corpus="${3:-}"
name="$(basename "$fuzzer")"
artifacts="${VEMO_FUZZ_ARTIFACTS:-$(dirname "$fuzzer")/fuzz-artifacts}"
mkdir -p "$artifacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vemo-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
scale="${VEMO_TEST_TIME_SCALE:-1}"
[[ "$scale" =~ ^[1-9][0-9]*$ ]] || scale=1
dirs=("$scratch")
[ -n "$corpus" ] && dirs+=("$corpus")
set +e
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=$((10 * scale)) \
  -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "${dirs[@]}"
rc=$?
set -e
if [ "$rc" != 0 ]; then
  echo "run_fuzzer.sh: $name failed; its inputs are kept in $artifacts:" >&2
  ls -1 "$artifacts" | grep "^$name-" >&2 || true
fi
exit "$rc"
