#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times QaxScan --catalog and --duplicates against a plain scan of the same
# page-cached collection, at -j 1 and at the default number of threads.
#
#   bench/catalog_collection.sh [BUILD_DIR]      (default: build/release)
#
# Writes 5,000 floppy-sized archives (80 tracks of 11264 bytes, 902,776 bytes each,
# 4.5 GB) with write_bench_collection into a temporary directory under BUILD_DIR,
# removed at the end, and reads them once. Then, for each number of threads, runs
# the plain scan, --catalog and --duplicates one after another in each round, their
# order turning from round to round, so that a change in the machine's load hits
# all three alike; prints the median time of each and the median of the rounds'
# ratios to the plain scan. Output goes to /dev/null.
#
# Environment: ROUNDS (default 11) rounds for each number of threads.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
count_from_environment rounds ROUNDS 11 1

require_built QaxScan write_bench_collection

make_work_directory bench

echo "writing the collection into $work"
"$bin/write_bench_collection" "$work/floppies" 5000 80 11264
"$bin/QaxScan" -q "$work/floppies" >/dev/null

forms=(plain catalog duplicates)
declare -A option=([plain]="" [catalog]=--catalog [duplicates]=--duplicates)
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
      run_timed "$jobs.$form" "$bin/QaxScan" -q "${jobs_option[@]}" ${option[$form]} "$work/floppies"
      took[$form]=$last
    done
    for form in catalog duplicates; do
      record "$jobs.$form.ratio" $((took[$form] * 1000 / took[plain]))
    done
  done
  echo
  echo "-j $jobs: median of $rounds rounds"
  for form in "${forms[@]}"; do
    line=$(printf '  %-22s %8.3f s' "QaxScan ${option[$form]:-(plain)}" \
      "$(awk -v ns="$(nanoseconds "$jobs.$form")" 'BEGIN { print ns / 1e9 }')")
    if [ "$form" != plain ]; then
      line+=$(printf '   %.3f x the plain scan' \
        "$(awk -v r="$(nanoseconds "$jobs.$form.ratio")" 'BEGIN { print r / 1000 }')")
    fi
    echo "$line"
  done
done
