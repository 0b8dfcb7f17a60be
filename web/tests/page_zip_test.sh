#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cpack in the web build makes a .zip of the page's folder, ready to unpack on any
# static host: exactly the page's files and the licence, in one top folder.
#
#   page_zip_test.sh BUILD_DIR
set -euo pipefail
cd "$1"
rm -f qax-tools-page-*.zip
cpack -G ZIP > /dev/null
zips=(qax-tools-page-*.zip)
listed=$(cmake -E tar tf "${zips[0]}" | sort)
folder=${zips[0]%.zip}
expected=$(printf "$folder/%s\n" LICENSE index.html page.js qax_page_plain.js qax_page_plain.wasm \
           qax_page_simd.js qax_page_simd.wasm style.css engine.js worker.js | sort)
if [[ $listed != "$expected" ]]; then
    echo "the page's .zip holds:"
    echo "$listed"
    echo "expected:"
    echo "$expected"
    exit 1
fi
