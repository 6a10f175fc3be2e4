#!/usr/bin/env python3
"""Names every test that CTest reports as skipped, with its reason.

    skipped_tests.py RESULTS.xml

RESULTS.xml is CTest's JUnit report (ctest --output-junit). Prints one line
for each skipped test program and each of its skipped cases, and ends with
status 1 when any test was skipped, 0 when none was.
"""
import re
import sys
import xml.etree.ElementTree as ET


def skipped_cases(output):
    """(case, reason) for each case that gtest reports as skipped."""
    cases = []
    reason = []
    in_reason = False
    for line in output.splitlines():
        if re.search(r": Skipped$", line):
            reason, in_reason = [], True
            continue
        finished = re.match(r"\[  SKIPPED \] (\S+) \(", line)
        if finished:
            cases.append((finished.group(1), " ".join(reason).strip()))
            reason, in_reason = [], False
        elif line.startswith("["):
            in_reason = False
        elif in_reason:
            reason.append(line.strip())
    return cases


def main():
    tree = ET.parse(sys.argv[1])
    found = False
    for test in tree.getroot().iter("testcase"):
        skipped = test.find("skipped")
        if skipped is None:
            continue
        found = True
        name = test.get("name")
        output = test.findtext("system-out") or ""
        cases = skipped_cases(output)
        if not cases:
            print(f"skipped: {name}: {skipped.get('message', '')}")
        for case, reason in cases:
            print(f"skipped: {name}: {case}: {reason or 'no reason given'}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
