#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cpack in the web build makes a .zip of the page's folder, to open from the disk or
# unpack on any static host: exactly the page's files, its README.txt and the
# licence, in one top folder.
#
#   page_zip_test.sh BUILD_DIR
set -euo pipefail
cd "$1"
rm -f qax-tools-page-*.zip
cpack -G ZIP > /dev/null
zips=(qax-tools-page-*.zip)
listed=$(cmake -E tar tf "${zips[0]}" | sort)
folder=${zips[0]%.zip}
expected=$(printf "$folder/%s\n" LICENSE README.txt index.html page.js page_code.js style.css engine.js | sort)
if [[ $listed != "$expected" ]]; then
    echo "the page's .zip holds:"
    echo "$listed"
    echo "expected:"
    echo "$expected"
    exit 1
fi
