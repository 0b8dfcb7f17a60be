#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One version everywhere: the programs' banners and QaxScan --version, the manual
# pages' headers, the changelog's newest heading and every package file named in
# the README and the notes under doc/ (the page's .zip too) say the project's
# version. The package tests check the names of the packages cpack makes.
#
#   version_test.sh VERSION SOURCE_DIR BUILT_PROGRAMS_DIR
# TARGET_EMULATOR, when set, is the command that runs the target's programs here.
set -euo pipefail
version=$1 source_dir=$2 programs_dir=$3
read -r -a run_on_target <<< "${TARGET_EMULATOR:-}"
failed=0
complain() { echo "$*"; failed=1; }

for program in QaxInfo QaxCheck; do
    banner=$("${run_on_target[@]}" "$programs_dir/$program" | sed -n 2p) || true
    [[ $banner == "$program:  Version $version" ]] || complain "$program's banner says '$banner'"
done
scan_version=$("${run_on_target[@]}" "$programs_dir/QaxScan" --version)
[[ $scan_version == "QaxScan $version" ]] || complain "QaxScan --version says '$scan_version'"

for page in "$source_dir"/man/*.1; do
    header=$(grep -m 1 '^\.TH ' "$page")
    [[ $header == *"\"QAX Tools $version\""* ]] || complain "${page##*/} has the header '$header'"
done

newest=$(grep -m 1 '^## ' "$source_dir/CHANGELOG.md")
[[ $newest == "## $version ("* ]] || complain "CHANGELOG.md's newest version is '$newest'"

while IFS= read -r named; do
    named_version=${named#qax-tools}
    named_version=${named_version#-page}
    [[ ${named_version:1} == "$version"[-_.]* ]] || complain "the package named $named is not of version $version"
done < <(cd "$source_dir" && grep -ohE 'qax-tools(-page)?[-_][0-9][0-9.]*[-_.][A-Za-z0-9_.-]*' README.md doc/*.md)
exit "$failed"
