#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times QaxScan -j 1 on collections of tiny archives against the per-file floor,
# and shows its time and memory growing in step with the number of archives:
#   - on 100,000 tiny archives, QaxScan walking their folder and QaxScan given them
#     as a --from list, each paired with per_file_floor (open, fstat, read, close)
#     over the same sorted list;
#   - on 100,000 and on 1,000,000 tiny archives, QaxScan walking their folder: its
#     time, processor time (user and system) and peak resident memory, and from
#     the two what each archive adds.
#
#   bench/million_archives.sh [BUILD_DIR]      (default: build/release)
#
# The archives (2 tracks of 200 bytes, 496 bytes each, a thousand to a folder, as
# write_bench_collection writes them) are written under BUILD_DIR and removed at
# the end. The million are ten copies of the 100,000 made of hard links (cp -al):
# a million names, each its own path, opened, read and listed, whose 100,000 files
# stay in the page cache, where a million files of their own (4 GB in 4 KiB
# blocks, and their inodes) need not. Paired runs take turns in an order flipped
# every round; each figure is the median of the rounds (of the paired ratios for
# the ratios).
#
# Environment: ROUNDS (default 9) paired rounds on 100,000 archives, BIG_ROUNDS
# (default 3) runs on 1,000,000, CPU (default 2) the processor everything runs on.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
count_from_environment rounds ROUNDS 9 1
count_from_environment big_rounds BIG_ROUNDS 3 1
count_from_environment cpu CPU 2 0

require_built QaxScan write_bench_collection per_file_floor
for tool in taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

make_work_directory million


# all_intact NAME: QaxScan finds every archive in $work/NAME intact; the run also
# leaves them page-cached.
all_intact() {
  local damaged
  damaged=$("$bin/QaxScan" -q -j 1 --damaged "$work/$1" | wc -l)
  [ "$damaged" = 0 ] || { echo "QaxScan rejects $damaged files of $1" >&2; exit 1; }
}

# peak NAME COMMAND...: runs the command and records its time (ns) under NAME, its
# processor time, user and system (ns), under NAME.cpu and its maximum resident
# set size (KiB) under NAME.kib.
peak() {
  local name=$1 start end
  shift
  clock_ns start
  /usr/bin/time -f '%M %U %S' -o "$work/peak" "$@" >/dev/null 2>&1 || true
  clock_ns end
  record "$name" $((end - start))
  record "$name.kib" "$(cut -d ' ' -f 1 "$work/peak")"
  record "$name.cpu" "$(awk '{ printf "%.0f", ($2 + $3) * 1e9 }' "$work/peak")"
}

per_file_us() { awk -v v="$(nanoseconds "$1")" -v n="$2" 'BEGIN { printf "%.2f", v / 1e3 / n }'; }

echo "Sources: $(git -C "$source_dir" rev-parse --short HEAD)$(git -C "$source_dir" diff --quiet HEAD || echo ' with changes')," \
  "built in $build_dir"
echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) processors," \
  "Linux $(uname -r), on processor $cpu; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
# This shell and every command it starts run on the one processor.
taskset -pc "$cpu" $$ >/dev/null

"$bin/write_bench_collection" "$work/tiny" 100000 2 200
tiny=$work/tiny.list
find "$work/tiny" -type f -print0 | LC_ALL=C sort -z >"$tiny"
all_intact tiny
floor_tiny() { "$bin/per_file_floor" read "$tiny"; }
for ((round = 0; round < rounds; round++)); do
  paired walked floor_tiny "$bin/QaxScan" -q -j 1 "$work/tiny"
  paired listed floor_tiny "$bin/QaxScan" -q -j 1 --from "$tiny"
done
echo
echo "100,000 tiny archives, $rounds paired rounds, page-cached:"
echo
echo "| Command | µs a file | The floor, µs a file | × the floor (median of the paired ratios) |"
echo "|---|---:|---:|---:|"
for name in walked listed; do
  label="QaxScan -q -j 1 DIRECTORY"
  [ "$name" = listed ] && label="QaxScan -q -j 1 --from LIST"
  awk -v label="$label" -v v="$(per_file_us "$name" 100000)" -v b="$(per_file_us "$name.base" 100000)" \
    -v r="$(nanoseconds "$name.ratio")" 'BEGIN { printf "| %s | %s | %s | %.2f |\n", label, v, b, r / 10000 }'
done

for ((round = 0; round < big_rounds; round++)); do
  peak small "$bin/QaxScan" -q -j 1 "$work/tiny"
done
mkdir "$work/million"
for ((copy = 0; copy < 10; copy++)); do
  cp -al "$work/tiny" "$work/million/$copy"
done
all_intact million
for ((round = 0; round < big_rounds; round++)); do
  peak big "$bin/QaxScan" -q -j 1 "$work/million"
done
echo
echo "QaxScan -q -j 1 DIRECTORY, $big_rounds runs each, page-cached:"
echo
echo "| Archives | Time | µs a file | Processor time | µs a file | Peak resident memory |"
echo "|---:|---:|---:|---:|---:|---:|"
for name in small big; do
  count=100000
  [ "$name" = big ] && count=1000000
  awk -v n="$count" -v t="$(nanoseconds "$name")" -v c="$(nanoseconds "$name.cpu")" \
    -v k="$(nanoseconds "$name.kib")" 'BEGIN {
      printf "| %d | %.2f s | %.2f | %.2f s | %.2f | %d KiB |\n", n, t / 1e9, t / 1e3 / n, c / 1e9, c / 1e3 / n, k }'
done
awk -v small="$(nanoseconds small.kib)" -v big="$(nanoseconds big.kib)" -v ts="$(nanoseconds small)" \
  -v tb="$(nanoseconds big)" -v cs="$(nanoseconds small.cpu)" -v cb="$(nanoseconds big.cpu)" 'BEGIN {
    printf "\nEach archive past the first 100,000 added %.0f bytes of peak memory, %.2f µs and %.2f µs\n",
      (big - small) * 1024 / 900000, (tb - ts) / 1e3 / 900000, (cb - cs) / 1e3 / 900000
    printf "of processor time; 1,000,000 took %.2f times the time of 100,000, %.2f times its processor time.\n",
      tb / ts, cb / cs }'
echo "Load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
