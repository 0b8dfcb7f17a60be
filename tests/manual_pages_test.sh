#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each manual page given formats with groff without a single warning and renders
# through man. Ends with 77, which the test runner reports as skipped, when groff
# or man is not installed.
set -euo pipefail

for tool in groff man; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed (Debian packages groff and man-db): the manual pages are not checked"
        exit 77
    fi
done

failed=0
for page in "$@"; do
    if ! warnings=$(groff -man -ww -z "$page" 2>&1) || [[ -n $warnings ]]; then
        echo "$page: groff -man -ww -z reports:"
        echo "$warnings"
        failed=1
    fi
    if ! errors=$({ MANWIDTH=80 man -l "$page" > /dev/null; } 2>&1) || [[ -n $errors ]]; then
        echo "$page: man -l reports:"
        echo "$errors"
        failed=1
    fi
done
exit "$failed"
