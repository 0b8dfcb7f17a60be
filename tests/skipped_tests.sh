#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints each test of the last run that was skipped, with why, from CTest's log:
# CTest itself names skipped tests but shows their output only when asked to be
# verbose. A GoogleTest test gives its reason after the line "FILE:LINE: Skipped";
# a script test prints "skipped: REASON" as its first line and ends with 77.
# Prints nothing when no test was skipped. While CTest runs this after the tests,
# the log of the run is still LAST_TEST_LOG.tmp, renamed when CTest ends.
#
#   skipped_tests.sh LAST_TEST_LOG
set -euo pipefail
log=$1
[[ -f $log.tmp ]] && log=$log.tmp
[[ -f $log ]] || exit 0
awk '
function finish() {
    if (skipped) {
        if (!printed) print "Skipped, and why:"
        printed = 1
        print "  " name ": " (reason != "" ? reason : "(no reason given)")
    }
    in_output = 0
}
/^[0-9]+\/[0-9]+ Test: / {
    name = $0
    sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
    in_output = 0
    next
}
/^Output:$/ {
    getline
    in_output = 1; first = 1; skipped = 0; collecting = 0; reason = ""
    next
}
in_output {
    line = $0
    ended = sub(/<end of output>$/, "", line)
    if (first && line ~ /^skipped: /) { skipped = 1; reason = substr(line, 10) }
    first = 0
    if (line ~ /^\[  SKIPPED \] /) { skipped = 1; collecting = 0 }
    else if (line ~ /: Skipped$/) collecting = 1
    else if (collecting && line ~ /^\[/) collecting = 0
    else if (collecting && line != "") reason = reason (reason != "" ? " " : "") line
    if (ended) finish()
}
' "$log"
