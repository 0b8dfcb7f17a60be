#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's set-up section names every package that its two commands install:
# each package of the groups programs and tests in tools/packages, in backquotes.
#
#   setup_packages_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
# Every word within backquotes in the section, one a line.
named=$(awk '/^## / { in_setup = ($0 == "## Set-up on a fresh machine") } in_setup' README.md |
    tr '\n' ' ' | grep -o '`[^`]*`' | tr -d '`' | tr -s ' ,' '\n')
failed=0
while read -r group package _; do
    [[ $group == programs || $group == tests ]] || continue
    package=${package%%/*}
    if ! grep -qxF "$package" <<< "$named"; then
        echo "README.md's set-up section does not name $package (group $group in tools/packages)"
        failed=1
    fi
done < <(grep -v '^#' tools/packages)
exit "$failed"
