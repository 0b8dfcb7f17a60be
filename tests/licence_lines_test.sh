#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every tracked source file names its licence in its first line, or in its second
# when the first is a shebang: C++ sources and headers, CMake files, shell scripts,
# the shell completion and the manual pages, and the page's scripts, markup and
# style sheet, where the line is a comment of their own kind. Prints each file that
# lacks the line.
# Ends with 77, which the test runner reports as skipped, outside a git checkout.
#
#   licence_lines_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"

if ! command -v git > /dev/null || ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "skipped: not a git checkout: the licence lines are not checked"
    exit 77
fi

# The first two lines of each file are read by the shell itself, at most 4096 bytes
# each, so that no program starts per file.
licence='SPDX-License-Identifier: MIT( \*/| -->)?$'
lacking=()
while IFS= read -r -d '' file; do
    [[ -f $file ]] || continue
    first='' second=''
    { IFS= read -r -n 4096 first || true; IFS= read -r -n 4096 second || true; } < "$file"
    case $file in
    *.cpp | *.h | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | *.bash | man/*.[1-9]) ;;
    *.js | *.mjs | *.html | *.css) ;;
    # Scripts without an extension, such as .ci/run.
    *) [[ $first == '#!'* ]] || continue ;;
    esac
    line=$first
    [[ $first == '#!'* ]] && line=$second
    [[ $line =~ $licence ]] || lacking+=("$file")
done < <(git ls-files -z)

if [[ ${#lacking[@]} -gt 0 ]]; then
    echo "no 'SPDX-License-Identifier: MIT' line at the top of:"
    printf '  %s\n' "${lacking[@]}"
    exit 1
fi
