#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times QaxScan on whole collections against one QaxCheck process per archive and
# against cat reading every file with the same parallelism, all page-cached.
#
#   bench/scan_collection.sh [BUILD_DIR]      (default: build/release)
#
# Writes two collections of intact archives with write_bench_collection into a
# temporary directory under BUILD_DIR (about 4.6 GB in all, removed at the end):
#   - 5,000 floppy-sized archives, 80 tracks of 11264 bytes (902,776 bytes each);
#   - 100,000 tiny archives, 2 tracks of 200 bytes (496 bytes each).
# On each:
#   - QaxScan -j1 against `xargs -n 1 QaxCheck`, one process per archive, on one core;
#   - QaxScan -j N against N cat processes that each read an equal share of the
#     files, for N = 1, 2, 4, 8 (both given the same list of files).
# Every figure is the median of several rounds; within a round the commands run
# one after another, so that a change in the machine's load hits all of them alike.
# Output of every command goes to /dev/null.
#
# Environment: ROUNDS (default 5) rounds; XARGS_ROUNDS (default 3) rounds of the
# one-process-per-archive runs, which take far longer.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
count_from_environment rounds ROUNDS 5 1
count_from_environment xargs_rounds XARGS_ROUNDS 3 1

require_built QaxCheck QaxScan write_bench_collection

make_work_directory bench

# cat_in_parallel LIST N: N cat processes, each reading its share of the files in
# the NUL-separated LIST, as many files each as the others.
cat_in_parallel() {
  local list=$1 jobs=$2 count
  count=$(tr -cd '\0' <"$list" | wc -c)
  xargs -0 -P "$jobs" -n $(((count + jobs - 1) / jobs)) -a "$list" cat
}

measure() {
  local label=$1 directory=$2 list=$work/$1.list jobs
  find "$directory" -type f -print0 | LC_ALL=C sort -z >"$list"
  local count bytes
  count=$(tr -cd '\0' <"$list" | wc -c)
  bytes=$(du -sb --apparent-size "$directory" | cut -f1)
  "$bin/QaxScan" -q --from "$list" >/dev/null || { echo "QaxScan rejects a file of $directory" >&2; exit 1; }
  cat_in_parallel "$list" 1 >/dev/null

  echo
  echo "$label: $count archives, $bytes bytes, median of $rounds rounds ($xargs_rounds for xargs -n 1)"
  for ((r = 0; r < xargs_rounds; r++)); do
    time_once "$label.xargs" taskset -c 0 xargs -0 -n 1 -a "$list" "$bin/QaxCheck"
    time_once "$label.scan1pinned" taskset -c 0 "$bin/QaxScan" -q -j 1 --from "$list"
  done
  printf '  %-44s %9s s\n' "xargs -n 1 QaxCheck, pinned to one core" "$(seconds "$label.xargs")"
  printf '  %-44s %9s s   %s times faster\n' "QaxScan -j 1, pinned to one core" "$(seconds "$label.scan1pinned")" \
    "$(ratio "$label.xargs" "$label.scan1pinned")"
  for jobs in 1 2 4 8; do
    for ((r = 0; r < rounds; r++)); do
      time_once "$label.scan$jobs" "$bin/QaxScan" -q -j "$jobs" --from "$list"
      time_once "$label.cat$jobs" cat_in_parallel "$list" "$jobs"
    done
    printf '  %-44s %9s s   cat %9s s   QaxScan / cat %s\n' "QaxScan -j $jobs, $jobs cat processes" \
      "$(seconds "$label.scan$jobs")" "$(seconds "$label.cat$jobs")" "$(ratio "$label.scan$jobs" "$label.cat$jobs")"
  done
  if [ -x /usr/bin/time ]; then
    for jobs in 1 8; do
      /usr/bin/time -v -o "$work/time.txt" "$bin/QaxScan" -q -j "$jobs" --from "$list" >/dev/null || true
      printf '  %-44s %9s KiB\n' "QaxScan -j $jobs, maximum resident set size" \
        "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")"
    done
  fi
}

echo "writing the collections into $work"
"$bin/write_bench_collection" "$work/floppies" 5000 80 11264
"$bin/write_bench_collection" "$work/tiny" 100000 2 200
measure floppies "$work/floppies"
measure tiny "$work/tiny"
