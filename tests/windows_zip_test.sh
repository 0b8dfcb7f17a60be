#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Windows .zip with cpack and checks that it holds one folder with exactly
# the three programs, the manual pages as groff's HTML, the README and the
# licence.
#
#   windows_zip_test.sh BUILD_DIR SOURCE_DIR
#
# CPACK names the cpack of the CMake that configured the build (default: cpack on
# the PATH), PROJECT_VERSION the version the package must carry. Ends with 77,
# which the test runner reports as skipped, when python3 (which reads the .zip), groff
# or file is not installed.
set -euo pipefail
build_dir=$1 source_dir=$2
for tool in python3 groff file; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
complain() { echo "$*"; failed=1; }

(cd "$build_dir" && "${CPACK:-cpack}" -G ZIP -B "$work/package" > "$work/cpack.log") || {
    cat "$work/cpack.log"
    exit 1
}
folder=qax-tools-$PROJECT_VERSION-win64
python3 -m zipfile -e "$work/package/$folder.zip" "$work/unpacked"

actual=$(cd "$work/unpacked" && find . -mindepth 1 | sort)
expected="./$folder
./$folder/LICENSE
./$folder/QaxCheck.exe
./$folder/QaxCheck.html
./$folder/QaxInfo.exe
./$folder/QaxInfo.html
./$folder/QaxScan.exe
./$folder/QaxScan.html
./$folder/README.md"
if [[ $actual != "$expected" ]]; then
    complain "the .zip holds:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
fi
for program in QaxInfo QaxCheck QaxScan; do
    kind=$(file -b "$work/unpacked/$folder/$program.exe")
    [[ $kind == "PE32+ executable (console) x86-64"* ]] || complain "$program.exe is $kind"
    groff -man -Thtml "$source_dir/man/$program.1" 2> /dev/null | grep -v '^<!-- CreationDate: ' |
        cmp -s - "$work/unpacked/$folder/$program.html" ||
        complain "$program.html is not groff's HTML of man/$program.1 without its time"
done
for document in README.md LICENSE; do
    cmp -s "$source_dir/$document" "$work/unpacked/$folder/$document" || complain "$document is not the project's"
done
exit "$failed"
