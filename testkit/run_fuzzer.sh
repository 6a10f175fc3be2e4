#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SECONDS [CORPUS_DIR]
# Runs a fuzz target for a bounded time. New inputs go to a scratch folder,
# never into the source corpus.
set -euo pipefail
fuzzer="$1"; seconds="$2"; corpus="${3:-}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vemo-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
dirs=("$scratch")
[ -n "$corpus" ] && dirs+=("$corpus")
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$scratch/" -print_final_stats=1 "${dirs[@]}"
