#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The list of skipped tests printed after each run: from a CTest log holding a
# GoogleTest skip, a script's skip, a test that passed, one that failed with a line
# that only looks like a skip, and output without a final line end, exactly the
# skipped tests with their reasons, read from the log CTest is still writing.
#
#   skipped_tests_test.sh SKIPPED_TESTS_SCRIPT
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One test's block as CTest writes it to its log.
block() {
    printf '%s/5 Testing: %s\n%s/5 Test: %s\nCommand: "/bin/true"\nDirectory: /build\n' "$1" "$2" "$1" "$2"
    printf '"%s" start time: Dec 25 03:53 UTC\nOutput:\n%s\n%s<end of output>\n' "$2" "----------" "$3"
    printf 'Test time =   0.01 sec\n----------\nTest Passed.\n\n'
}
{
    echo "Start testing: Dec 25 03:53 UTC"
    block 1 Reader.MapsPast4GiB $'Running main() from gtest_main.cc\n[ RUN      ] Reader.MapsPast4GiB\n/src/tests/reader_test.cpp:96: Skipped\nthis emulator maps a file\'s first page\nin place of the page at 4 GiB\n\n[  SKIPPED ] Reader.MapsPast4GiB (0 ms)\n[  PASSED  ] 0 tests.\n'
    block 2 manual_pages $'skipped: groff is not installed (Debian packages groff and man-db)\n'
    block 3 licence_lines ''
    block 4 bash_completion $'offered: a.qax\nskipped: not really\n'
    block 5 installed_tree_tgz 'skipped: tar is not installed'
    echo "End testing: Dec 25 03:54 UTC"
} > "$work/LastTest.log.tmp"
# The log of the run before, which CTest replaces only once this run has ended.
block 1 Old.Skip $'skipped: not in this run\n' > "$work/LastTest.log"

expected="Skipped, and why:
  Reader.MapsPast4GiB: this emulator maps a file's first page in place of the page at 4 GiB
  manual_pages: groff is not installed (Debian packages groff and man-db)
  installed_tree_tgz: tar is not installed"
actual=$(bash "$1" "$work/LastTest.log")
if [[ $actual != "$expected" ]]; then
    echo "printed:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
    exit 1
fi
[[ -z $(bash "$1" "$work/no such log") ]] || { echo "printed something for a log that is not there"; exit 1; }
