#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures, in one run, every figure of the performance table side by side with
# the tools each is compared with, all pinned to one processor:
#   - QaxCheck on 1 GiB, warm, against cat, cksum -a crc, xxhsum -H3 and b3sum;
#     the same cold; QaxScan on that one file against QaxCheck on it; peak memory;
#   - QaxInfo on 200,000 tracks (4.0 GB) against cat;
#   - QaxScan -j 1 on 5,000 floppy-sized archives against xxhsum -H3 over the same
#     files and against the per-file floor with crc16; on one of them against
#     QaxCheck on it;
#   - QaxScan -j 1 on 100,000 tiny archives, in microseconds a file, against the
#     per-file floor (per_file_floor: open, fstat, read, close) and cksum -a crc.
#
#   bench/measure_side_by_side.sh [BUILD_DIR]      (default: build/release)
#
# Each comparison is paired: the two commands run one after the other, in turn
# order flipped every round, and the figure is the median of the rounds' ratios.
# Warm: each file's pages are dropped (posix_fadvise DONTNEED) and read back once,
# as when archives come from a disk. Cold: dropped before every run.
#
# The programs are BUILD_DIR's (QaxCheck, QaxInfo, QaxScan, write_bench_archive,
# write_bench_collection, per_file_floor); the data, at most about 4.6 GB at a
# time, is written under BUILD_DIR and removed at the end. The tools compared with
# come from tools/packages (group bench), installed when missing.
#
# Environment: ROUNDS (default 9) paired rounds, COLD_ROUNDS (default 3),
# SMALL_RUNS (default 200) runs of one floppy per sample, CPU (default 2) the
# processor everything runs on.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
count_from_environment rounds ROUNDS 9 1
count_from_environment cold_rounds COLD_ROUNDS 3 1
count_from_environment small_runs SMALL_RUNS 200 1
count_from_environment cpu CPU 2 0

"$source_dir/tools/prerequisites" bench
require_built QaxCheck QaxInfo QaxScan write_bench_archive write_bench_collection per_file_floor
for tool in cc taskset /usr/bin/time xxhsum b3sum; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
cksum -a crc /dev/null >/dev/null 2>&1 || { echo "this cksum has no -a crc (coreutils 9 or later)" >&2; exit 1; }

make_work_directory side-by-side

# Drops the named files' pages from the page cache, once they are on the disk.
cat >"$work/drop_pages.c" <<'EOF'
#include <fcntl.h>
#include <unistd.h>
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        int file = open(argv[i], O_RDONLY);
        if (file < 0 || fdatasync(file) != 0 || posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED) != 0) return 1;
        close(file);
    }
    return 0;
}
EOF
"${CC:-cc}" -O2 -o "$work/drop_pages" "$work/drop_pages.c"
drop() { "$work/drop_pages" "$@"; }
# As files read from the disk: flushed, dropped and read back once.
from_disk() {
  drop "$@"
  cat "$@" >/dev/null
}
# The same for the files of a NUL-separated list.
list_from_disk() {
  xargs -0 -a "$1" "$work/drop_pages"
  xargs -0 -a "$1" cat >/dev/null
}

# figure LABEL NAME BASE_LABEL: one row of the table, the medians in ms.
figure() {
  awk -v label="$1" -v v="$(nanoseconds "$2")" -v b="$(nanoseconds "$2.base")" -v r="$(nanoseconds "$2.ratio")" \
    -v base="$3" 'BEGIN { printf "| %s | %.1f ms | %s: %.1f ms | %.2f |\n", label, v / 1e6, base, b / 1e6, r / 10000 }'
}
table_head() {
  echo
  echo "$1"
  echo
  echo "| Command | Median | Against, median | × (median of the paired ratios) |"
  echo "|---|---:|---|---:|"
}

# The maximum resident set size in KiB.
peak_kib() {
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
  cat "$work/peak"
}

echo "Sources: $(git -C "$source_dir" rev-parse --short HEAD)$(git -C "$source_dir" diff --quiet HEAD || echo ' with changes')," \
  "built in $build_dir"
echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) processors," \
  "Linux $(uname -r), on processor $cpu; $(date -u '+%Y-%m-%d %H:%M UTC')"
tools="$(cat --version | head -n 1)"
for tool in xxhsum b3sum; do tools+=", $("$tool" --version 2>&1 | head -n 1 | cut -d ' ' -f 1-2)"; done
echo "Tools: $tools"
echo "Load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"

# Everything from here on runs on the one processor; pinning each command by itself
# would add the start of a pinning program to it.
taskset -cp "$cpu" $$ >/dev/null

big=$work/BIG.QAX
big_tracks=$((((1 << 30) - 56) / (20 + 20000)))
"$bin/write_bench_archive" "$big" "$big_tracks" 20000
"$bin/QaxCheck" "$big" >/dev/null || { echo "QaxCheck rejects $big" >&2; exit 1; }
from_disk "$big"
cat_big() { cat "$big"; }
check_big() { "$bin/QaxCheck" "$big"; }
for ((round = 0; round < rounds; round++)); do
  paired big.check cat_big "$bin/QaxCheck" "$big"
  paired big.cksum cat_big cksum -a crc "$big"
  paired big.xxhsum cat_big xxhsum -H3 "$big"
  paired big.b3sum cat_big b3sum --num-threads 1 "$big"
  paired big.scan check_big "$bin/QaxScan" -q -j 1 "$big"
done
table_head "1 GiB, $big_tracks tracks of 20000 bytes, warm, $rounds rounds"
figure QaxCheck big.check cat
figure "cksum -a crc" big.cksum cat
figure "xxhsum -H3" big.xxhsum cat
figure "b3sum --num-threads 1" big.b3sum cat
figure "QaxScan -j 1 on the one file" big.scan QaxCheck

cold_cat() { drop "$big" && cat "$big"; }
cold_check() { drop "$big" && "$bin/QaxCheck" "$big"; }
for ((round = 0; round < cold_rounds; round++)); do
  paired cold.check cold_cat cold_check
done
table_head "The same, cold: the file's pages dropped before each run (the dropping timed too), $cold_rounds rounds"
figure QaxCheck cold.check cat
from_disk "$big"

echo
echo "Peak memory on 1 GiB, warm (maximum resident set size): QaxCheck $(peak_kib "$bin/QaxCheck" "$big") KiB," \
  "cat $(peak_kib cat "$big") KiB, xxhsum -H3 $(peak_kib xxhsum -H3 "$big") KiB"
rm -f "$big"

many=$work/MANY.QAX
"$bin/write_bench_archive" "$many" 200000 20000
from_disk "$many"
cat_many() { cat "$many"; }
for ((round = 0; round < rounds; round++)); do
  paired many.info cat_many "$bin/QaxInfo" "$many"
done
table_head "200,000 tracks of 20000 bytes, $(stat -c %s "$many") bytes, warm, $rounds rounds"
figure QaxInfo many.info cat
rm -f "$many"

# collection NAME COUNT TRACKS PACKED_BYTES: writes it and its sorted list of files.
collection() {
  "$bin/write_bench_collection" "$work/$1" "$2" "$3" "$4"
  find "$work/$1" -type f -print0 | LC_ALL=C sort -z >"$work/$1.list"
  "$bin/QaxScan" -q -j 1 --from "$work/$1.list" >/dev/null || { echo "QaxScan rejects a file of $1" >&2; exit 1; }
  list_from_disk "$work/$1.list"
}

collection floppies 5000 80 11264
floppies=$work/floppies.list
one_floppy=$(head -z -n 1 "$floppies" | tr -d '\0')
scan_floppies() { "$bin/QaxScan" -q -j 1 --from "$floppies"; }
xxhsum_floppies() { xargs -0 -a "$floppies" xxhsum -H3; }
floor_floppies() { "$bin/per_file_floor" crc16 "$floppies"; }
# runs COUNT COMMAND...: the command COUNT times in a row.
runs() {
  local count=$1 i
  shift
  for ((i = 0; i < count; i++)); do "$@" >/dev/null 2>&1 || true; done
}
check_floppy() { runs "$small_runs" "$bin/QaxCheck" "$one_floppy"; }
for ((round = 0; round < rounds; round++)); do
  paired floppies.xxhsum xxhsum_floppies scan_floppies
  paired floppies.floor floor_floppies scan_floppies
  paired floppy.scan check_floppy runs "$small_runs" "$bin/QaxScan" -q -j 1 "$one_floppy"
done
table_head "5,000 floppy-sized archives, 80 tracks of 11264 bytes, $(du -sb --apparent-size "$work/floppies" | cut -f1) bytes, warm, $rounds rounds"
figure "QaxScan -j 1" floppies.xxhsum "xxhsum -H3 over the files"
figure "QaxScan -j 1" floppies.floor "open, fstat, read, crc16, close"
figure "QaxScan -j 1 on one of them, $small_runs runs" floppy.scan "QaxCheck on it"
rm -rf "$work/floppies"

collection tiny 100000 2 200
tiny=$work/tiny.list
floor_tiny() { "$bin/per_file_floor" read "$tiny"; }
cksum_tiny() { xargs -0 -a "$tiny" cksum -a crc; }
for ((round = 0; round < rounds; round++)); do
  paired tiny.floor floor_tiny "$bin/QaxScan" -q -j 1 --from "$tiny"
  paired tiny.cksum cksum_tiny "$bin/QaxScan" -q -j 1 --from "$tiny"
done
table_head "100,000 tiny archives, 2 tracks of 200 bytes, 496 bytes each, warm, $rounds rounds"
figure "QaxScan -j 1" tiny.floor "open, fstat, read, close"
figure "QaxScan -j 1" tiny.cksum "cksum -a crc over the files"
echo
per_file() { awk -v v="$(nanoseconds "$1")" 'BEGIN { printf "%.2f", v / 1e3 / 100000 }'; }
echo "Per file: QaxScan -j 1 $(per_file tiny.floor) µs, the floor $(per_file tiny.floor.base) µs," \
  "cksum -a crc $(per_file tiny.cksum.base) µs"
echo "Load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
