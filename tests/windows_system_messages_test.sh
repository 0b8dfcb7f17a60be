#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QaxScan.exe under Wine on folders that Linux names and Windows cannot read ("x*y"
# holds a character no Windows name may, "end." ends in a dot that Windows drops):
# each line holds the reason Windows gives, ended by one full stop, not two, in the
# system's language: Windows' own full stop, '.' or the ideographic one, is dropped.
#
#   windows_system_messages_test.sh NOT_FOUND INVALID_NAME QAXSCAN_EXE EMULATOR...
#
# NOT_FOUND and INVALID_NAME are the system's texts for those errors, without their
# full stops, in the language of the locale the test runs under.
set -euo pipefail
not_found=$1 invalid_name=$2 qaxscan=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/coll/x*y" "$work/coll/end."
cd "$work"
status=0
"$@" "$qaxscan" coll > out 2> /dev/null || status=$?
printf '11\tcoll\\end.\tCan'\''t read directory: %s.\r\n11\tcoll\\x*y\tCan'\''t read directory: %s.\r\n' \
    "$not_found" "$invalid_name" > expected
failed=0
if ! cmp -s expected out; then
    echo "QaxScan.exe coll printed:"
    cat -A out
    echo "expected:"
    cat -A expected
    failed=1
fi
if [[ $status != 1 ]]; then
    echo "QaxScan.exe coll ended with $status, expected 1"
    failed=1
fi
exit "$failed"
