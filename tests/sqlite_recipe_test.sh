#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's SQLite recipe, its commands as the README writes them, run twice on
# a generated collection in place of /srv/disks: the table's numbers must be
# numbers (the largest track count 120, not "9"; sizes compared as sizes), the
# archive without items NULL, and the second run must give the same rows, not
# the first ones again, nor the header row.
#
#   sqlite_recipe_test.sh BUILT_PROGRAMS_DIR SOURCE_DIR
set -euo pipefail
command -v sqlite3 > /dev/null || { echo "sqlite3 is not installed (tools/prerequisites tests)"; exit 77; }
programs_dir=$(realpath "$1") source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
complain() { echo "$*"; failed=1; }

# The recipe: the commands of the example in the README's section that writes the
# catalogue's CSV.
recipe=$(awk '/^## / { section = $0 } section == "## Cataloguing a collection"' "$source_dir/README.md" |
    awk -v RS= '/--catalog --csv/' | sed -n 's/^    \$ //p')
grep -q '^sqlite3 ' <<< "$recipe" || { complain "no sqlite3 command in the README's recipe"; exit 1; }

# 3 archives of 80 tracks, 2 of 9, 1 of 120 (the one file over 90,000 bytes, where
# text would have the two of 9 tracks over), and a file that is none.
collection=$work/disks
"$programs_dir/write_bench_collection" "$collection/floppies" 3 80 1000
"$programs_dir/write_bench_collection" "$collection/short" 2 9 1000
"$programs_dir/write_bench_collection" "$collection/long" 1 120 1000
echo 'no archive' > "$collection/junk.qax"

mkdir "$work/run"
cd "$work/run"
for run in first second; do
    # As a user types them: QaxScan's status 1 for the file that is no archive stops nothing.
    PATH=$programs_dir:$PATH bash -c "${recipe//\/srv\/disks/$collection}" > "$work/out" 2> "$work/err" || true
    [[ ! -s $work/err ]] || complain "the $run run of the recipe said: $(cat "$work/err")"
    answer=$(sqlite3 disks.db "SELECT count(*), max(track_records), sum(file_size > 90000),
        sum(typeof(cpu_mhz) = 'real'), (SELECT typeof(file_size) || ' ' || status FROM disks WHERE path LIKE '%junk.qax')
        FROM disks")
    [[ $answer == "7|120|1|6|null 12" ]] || complain "after the $run run: $answer"
done
exit "$failed"
