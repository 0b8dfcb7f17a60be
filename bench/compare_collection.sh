#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times QaxScan --compare against a plain scan of the same page-cached collection,
# at the default number of threads, and gives the peak memory of each.
#
#   bench/compare_collection.sh [BUILD_DIR]      (default: build/release)
#
# Writes COUNT small archives (8 tracks of 256 bytes, 3,904 bytes each) with
# write_bench_collection into a temporary directory under BUILD_DIR, removed at
# the end, reads them once and catalogues them with --catalog --json. Then runs,
# one after another in each round, their order turning from round to round: the
# plain scan; --compare with that catalogue (every archive unchanged); and
# --compare with the catalogue written from another folder (every archive moved,
# the most work a comparison has). Prints the median time and peak resident size
# (/usr/bin/time) of each and the median of the rounds' ratios to the plain scan.
# Output goes to /dev/null.
#
# Environment: COUNT (default 100000) archives; ROUNDS (default 11) rounds.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
count_from_environment count COUNT 100000 1
count_from_environment rounds ROUNDS 11 1

require_built QaxScan write_bench_collection
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: tools/prerequisites bench" >&2
  exit 1
fi

make_work_directory bench

# run_measured NAME COMMAND...: runs the command once, its output to /dev/null and
# its status ignored, records its time under NAME and its peak resident size in KiB
# under NAME.memory, and sets `last` to its time.
run_measured() {
  local name=$1 start end
  shift
  clock_ns start
  /usr/bin/time -f %M -o "$work/memory" "$@" >/dev/null 2>&1 || true
  clock_ns end
  last=$((end - start))
  record "$name" "$last"
  record "$name.memory" "$(tail -n 1 "$work/memory")"
}

echo "writing $count archives into $work"
"$bin/write_bench_collection" "$work/disks" "$count" 8 256
"$bin/QaxScan" -q --catalog --json "$work/disks" >"$work/unchanged.jsonl" || true
# The same catalogue as written from a folder of another name: every path differs.
sed "s|$work/disks/|$work/elsewhere/|g" "$work/unchanged.jsonl" >"$work/moved.jsonl"
echo "catalogue: $(wc -c <"$work/unchanged.jsonl") bytes"

forms=(plain unchanged moved)
declare -A option=([plain]="" [unchanged]="--compare=$work/unchanged.jsonl" [moved]="--compare=$work/moved.jsonl")
declare -A label=([plain]="QaxScan (plain)" [unchanged]="QaxScan --compare, all unchanged"
  [moved]="QaxScan --compare, all moved")
for ((round = 0; round < rounds; round++)); do
  declare -A took=()
  for ((turn = 0; turn < ${#forms[@]}; turn++)); do
    form=${forms[(round + turn) % ${#forms[@]}]}
    # shellcheck disable=SC2086  # an empty option is no argument
    run_measured "$form" "$bin/QaxScan" -q ${option[$form]} "$work/disks"
    took[$form]=$last
  done
  for form in unchanged moved; do
    record "$form.ratio" $((took[$form] * 1000 / took[plain]))
  done
done

echo
echo "$count archives, median of $rounds rounds"
for form in "${forms[@]}"; do
  line=$(printf '  %-34s %8.3f s %8d KiB' "${label[$form]}" \
    "$(awk -v ns="$(nanoseconds "$form")" 'BEGIN { print ns / 1e9 }')" "$(nanoseconds "$form.memory")")
  if [ "$form" != plain ]; then
    line+=$(printf '   %.3f x the plain scan, %.2f x its memory' \
      "$(awk -v r="$(nanoseconds "$form.ratio")" 'BEGIN { print r / 1000 }')" \
      "$(awk -v a="$(nanoseconds "$form.memory")" -v b="$(nanoseconds plain.memory)" 'BEGIN { print a / b }')")
  fi
  echo "$line"
done
