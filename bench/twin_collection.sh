#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times QaxScan --duplicates against a plain scan of the same page-cached
# collection, at -j 1 and at the default number of threads, and measures the most
# memory each holds.
#
#   bench/twin_collection.sh [BUILD_DIR]      (default: build/release)
#
# Writes COUNT archives of 80 track records of PACKED_BYTES bytes with
# write_twin_collection into a temporary directory under BUILD_DIR, removed at the
# end: every disk with tracks of its own, every tenth archive another copy of the disk before it, four in fifty
# damaged copies (cut short, a data fault, a header fault, a wrong information header
# CRC) that have an intact twin. Reads them once; then, for each number of threads,
# runs the plain scan and --duplicates one after the other in each round, their order
# turning from round to round, and prints the median time of each and the median of
# the rounds' ratios. Last, runs each once more at the default number of threads
# under peak_memory_launcher and prints its peak resident size and what
# --duplicates holds more per archive. Output goes to /dev/null.
#
# Environment: ROUNDS (default 11) rounds for each number of threads; COUNT
# (default 100000) archives; PACKED_BYTES (default 16, the worst case for the
# ratio, where a check costs least) bytes of each track, e.g. 11264 for archives
# of floppies' size, 903 kB each: COUNT=10000 PACKED_BYTES=11264 writes 9.0 GB.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
count_from_environment rounds ROUNDS 11 1
count_from_environment count COUNT 100000 1
count_from_environment packed_bytes PACKED_BYTES 16 2

require_built QaxScan write_twin_collection peak_memory_launcher

make_work_directory bench

echo "writing $count archives into $work"
"$bin/write_twin_collection" "$work/disks" "$count" "$packed_bytes"
"$bin/QaxScan" -q "$work/disks" >/dev/null || true
{ "$bin/QaxScan" --duplicates "$work/disks" 2>&1 >/dev/null || true; } | sed "s/^/  /"

forms=(plain duplicates)
declare -A option=([plain]="" [duplicates]=--duplicates)
for jobs in 1 default; do
  jobs_option=()
  if [ "$jobs" != default ]; then
    jobs_option=(-j "$jobs")
  fi
  for ((round = 0; round < rounds; round++)); do
    declare -A took=()
    for ((turn = 0; turn < ${#forms[@]}; turn++)); do
      form=${forms[(round + turn) % ${#forms[@]}]}
      # shellcheck disable=SC2086  # an empty option is no argument
      run_timed "$jobs.$form" "$bin/QaxScan" -q "${jobs_option[@]}" ${option[$form]} "$work/disks"
      took[$form]=$last
    done
    record "$jobs.duplicates.ratio" $((took[duplicates] * 1000 / took[plain]))
  done
  echo
  echo "-j $jobs: median of $rounds rounds"
  for form in "${forms[@]}"; do
    line=$(printf '  %-22s %8.3f s' "QaxScan ${option[$form]:-(plain)}" \
      "$(awk -v ns="$(nanoseconds "$jobs.$form")" 'BEGIN { print ns / 1e9 }')")
    if [ "$form" != plain ]; then
      line+=$(printf '   %.3f x the plain scan' \
        "$(awk -v r="$(nanoseconds "$jobs.duplicates.ratio")" 'BEGIN { print r / 1000 }')")
    fi
    echo "$line"
  done
done

echo
echo "peak resident size, default number of threads"
declare -A peak=()
for form in "${forms[@]}"; do
  # shellcheck disable=SC2086  # an empty option is no argument
  "$bin/peak_memory_launcher" "$work/peak" "$bin/QaxScan" -q ${option[$form]} "$work/disks" >/dev/null 2>&1 || true
  read -r _ "peak[$form]" <"$work/peak"
  printf '  %-22s %8.1f MB\n' "QaxScan ${option[$form]:-(plain)}" "$(awk -v b="${peak[$form]}" 'BEGIN { print b / 1e6 }')"
done
printf '  --duplicates holds %d bytes more per archive\n' $(((peak[duplicates] - peak[plain]) / count))
