#!/usr/bin/env bash
# skip_report_test.sh PROBE SKIPPED_TESTS_PY
# A test program whose cases passed but for a skipped one ends with 77, a
# failure still fails it, and CTest's report of such a run names the skipped
# case with its reason.
set -uo pipefail
probe="$1"; report="$2"
fail() { echo "FAILED: $*" >&2; exit 1; }

status_of() { "$probe" --gtest_filter="$1" >/dev/null 2>&1; echo $?; }
[ "$(status_of 'Probe.Passes')" = 0 ] || fail "all passed: status not 0"
[ "$(status_of 'Probe.Passes:Probe.Skips')" = 77 ] || fail "one skipped: status not 77"
[ "$(status_of 'Probe.Skips:Probe.Fails')" = 1 ] || fail "one skipped, one failed: status not 1"

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-skip.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(probe NONE)
enable_testing()
add_test(NAME probe_skips COMMAND "$probe" --gtest_filter=Probe.Passes:Probe.Skips)
add_test(NAME probe_passes COMMAND "$probe" --gtest_filter=Probe.Passes)
set_tests_properties(probe_skips probe_passes PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null || fail "configure"
(cd "$work/build" && ctest --output-junit results.xml >/dev/null) || fail "ctest"
out="$(python3 "$report" "$work/build/results.xml")"
rc=$?
echo "$out"
[ "$rc" = 1 ] || fail "report status $rc, not 1"
[ "$out" = "skipped: probe_skips: Probe.Skips: the probe's reason" ] || fail "report: $out"
echo "skip report: ok"
