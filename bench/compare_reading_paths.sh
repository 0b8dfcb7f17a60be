#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times both programs' two ways of reading an archive, the mapping and the
# streamed reads, side by side with `cat`, `cksum -a crc` and `xxhsum -H3`, warm
# and cold, against the code of an earlier commit, for several mapping windows and
# stream read sizes, and measures peak memory.
#
#   bench/compare_reading_paths.sh [PREVIOUS_COMMIT]     (default: main)
#
# Every program timed is built here, from this checkout's committed sources (HEAD)
# and from PREVIOUS_COMMIT, with the release settings, into a temporary directory
# under build/ that is removed at the end, together with about 5 GB of archives:
#   - 1 GiB of 20000-byte tracks (QaxCheck against the tools, warm and cold);
#   - 80 tracks, about 900 KB (the cost of one run, start and end included);
#   - 200,000 tracks of 20000 bytes, 4.0 GB (QaxInfo, which reads the headers only).
# The streamed build is the same code with mapping turned off, as the test builds.
#
# How the page cache was filled changes the mapped figures: pages left by the
# program that wrote a file map slower than pages read from the disk. So each
# archive is written, flushed, its pages dropped (posix_fadvise DONTNEED) and read
# back once, as when archives come from a disk, before the warm figures; the cold
# figures drop the file's pages before every run.
#
# All commands run on one processor (CPU, default 2); within a round they
# run one after another, so that the machine's load hits all of them alike; every
# figure is the median of the rounds. Output goes to /dev/null (xxhsum's progress
# on standard error too). ROUNDS (default 9),
# COLD_ROUNDS (default 3), SMALL_ROUNDS (default 5) of SMALL_RUNS (default 200).
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
answer_usage_calls "$@"
cd "$(dirname "$0")/.."

previous=${1:-main}
count_from_environment rounds ROUNDS 9 1
count_from_environment cold_rounds COLD_ROUNDS 3 1
count_from_environment small_rounds SMALL_ROUNDS 5 1
count_from_environment small_runs SMALL_RUNS 200 1
count_from_environment cpu CPU 2 0
windows_mib=(2 4 8 16 32)
read_sizes_kib=(128 256 1024 4096)

tools/prerequisites bench
for tool in cmake cc taskset xxhsum /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
cksum -a crc /dev/null >/dev/null 2>&1 || { echo "this cksum has no -a crc (coreutils 9 or later)" >&2; exit 1; }

mkdir -p build
work=$(mktemp -d "$PWD/build/reading-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# build NAME COMMIT [SED_EXPRESSION [CXX_FLAGS]]: builds QaxCheck, QaxInfo and the
# archive writer of COMMIT, with the expression applied to archive/archive_reader.h
# (the reader's sizes), into $work/NAME/build/bin.
build() {
  local name=$1 commit=$2 edit=${3:-} flags=${4:-}
  mkdir -p "$work/$name"
  git archive "$commit" | tar -x -C "$work/$name"
  if [ -n "$edit" ]; then
    sed -i -e "$edit" "$work/$name/archive/archive_reader.h"
  fi
  cmake -S "$work/$name" -B "$work/$name/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$work/$name/build" -j4 --target QaxCheck QaxInfo write_bench_archive >/dev/null
}

echo "building HEAD ($(git rev-parse --short HEAD)), its streamed build, $previous" \
  "($(git rev-parse --short "$previous")), ${#windows_mib[@]} windows and ${#read_sizes_kib[@]} read sizes"
build head HEAD
build streamed HEAD "" -DQAX_STREAMED_READING_ONLY
build previous "$previous"
for mib in "${windows_mib[@]}"; do
  build "window$mib" HEAD "s/MAPPING_WINDOW_SIZE = [0-9]* \* 1024 \* 1024/MAPPING_WINDOW_SIZE = $mib * 1024 * 1024/"
done
for kib in "${read_sizes_kib[@]}"; do
  build "read$kib" HEAD "s/STREAM_READ_SIZE = [0-9]* \* 1024/STREAM_READ_SIZE = $kib * 1024/" \
    -DQAX_STREAMED_READING_ONLY
done

# From here on this shell and every command it starts run on the one processor;
# pinning each command by itself would add the start of a pinning program to it.
taskset -cp "$cpu" $$ >/dev/null

# Drops a file's pages from the page cache, once they are on the disk.
cat >"$work/drop_pages.c" <<'EOF'
#include <fcntl.h>
#include <unistd.h>
int main(int argc, char** argv) {
    int file = argc == 2 ? open(argv[1], O_RDONLY) : -1;
    if (file < 0 || fdatasync(file) != 0) return 1;
    return posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED) != 0;
}
EOF
"${CC:-cc}" -O2 -o "$work/drop_pages" "$work/drop_pages.c"
# As a file read from the disk: written, flushed, dropped and read back once.
from_disk() {
  "$work/drop_pages" "$1"
  cat "$1" >/dev/null
}

# time_runs NAME RUNS COMMAND...: the time of one run, over RUNS runs in a row.
time_runs() {
  local name=$1 runs=$2 start i
  shift 2
  start=$(now_ns)
  for ((i = 0; i < runs; i++)); do
    "$@" >/dev/null 2>&1 || true
  done
  record "$name" $((($(now_ns) - start) / runs))
}
# row LABEL NAME [BASE]: the median, in ms, and its ratio to BASE's.
row() {
  local value base_value=""
  value=$(nanoseconds "$2")
  if [ -n "${3:-}" ]; then base_value=$(nanoseconds "$3"); fi
  awk -v label="$1" -v v="$value" -v b="$base_value" 'BEGIN {
    if (b != "") printf "  %-36s %10.3f ms  %5.2fx\n", label, v / 1e6, v / b
    else printf "  %-36s %10.3f ms\n", label, v / 1e6 }'
}

gib=$((1 << 30))
big=$work/BIG.QAX small=$work/SMALL.QAX many=$work/MANY.QAX
big_tracks=$(((gib - 56) / (20 + 20000)))
echo "writing the archives into $work"
"$work/head/build/bin/write_bench_archive" "$big" "$big_tracks" 20000
"$work/head/build/bin/write_bench_archive" "$small" 80 11264
"$work/head/build/bin/write_bench_archive" "$many" 200000 20000
for file in "$big" "$small" "$many"; do
  "$work/head/build/bin/QaxCheck" "$file" >/dev/null || { echo "QaxCheck rejects $file" >&2; exit 1; }
  from_disk "$file"
done

echo
echo "QaxCheck on 1 GiB ($big_tracks tracks of 20000 bytes), page cache warm, median of $rounds rounds, x cat"
for ((r = 0; r < rounds; r++)); do
  time_runs big_mapped 1 "$work/head/build/bin/QaxCheck" "$big"
  time_runs big_streamed 1 "$work/streamed/build/bin/QaxCheck" "$big"
  time_runs big_previous 1 "$work/previous/build/bin/QaxCheck" "$big"
  time_runs big_cksum 1 cksum -a crc "$big"
  time_runs big_xxhsum 1 xxhsum -H3 "$big"
  time_runs big_cat 1 cat "$big"
done
row "QaxCheck, mapped" big_mapped big_cat
row "QaxCheck, streamed" big_streamed big_cat
row "QaxCheck, $previous" big_previous big_cat
row "cksum -a crc" big_cksum big_cat
row "xxhsum -H3" big_xxhsum big_cat
row "cat" big_cat big_cat

echo
echo "Mapping window and stream read size, QaxCheck on 1 GiB, warm, median of $rounds rounds, x cat"
for ((r = 0; r < rounds; r++)); do
  for mib in "${windows_mib[@]}"; do
    time_runs "window$mib" 1 "$work/window$mib/build/bin/QaxCheck" "$big"
  done
  for kib in "${read_sizes_kib[@]}"; do
    time_runs "read$kib" 1 "$work/read$kib/build/bin/QaxCheck" "$big"
  done
  time_runs sizes_cat 1 cat "$big"
done
for mib in "${windows_mib[@]}"; do row "mapped, $mib MiB window" "window$mib" sizes_cat; done
for kib in "${read_sizes_kib[@]}"; do row "streamed, $kib KiB reads" "read$kib" sizes_cat; done

# The windows differ by a few percent at most, less than the machine's drift over a
# round: each is timed right after HEAD, in turn order flipped every round, and
# shown as the median of those paired ratios (in ten-thousandths while recorded).
echo
echo "Mapping window, QaxCheck on 1 GiB, warm, median of $rounds paired ratios, x HEAD"
for ((r = 0; r < rounds; r++)); do
  for mib in "${windows_mib[@]}"; do
    for turn in 0 1; do
      start=$(now_ns)
      if (((r + turn) % 2 == 0)); then
        "$work/window$mib/build/bin/QaxCheck" "$big" >/dev/null 2>&1 || true
        window_ns=$(($(now_ns) - start))
      else
        "$work/head/build/bin/QaxCheck" "$big" >/dev/null 2>&1 || true
        head_ns=$(($(now_ns) - start))
      fi
    done
    record "paired_window$mib" $((window_ns * 10000 / head_ns))
  done
done
for mib in "${windows_mib[@]}"; do
  awk -v label="mapped, $mib MiB window" -v r="$(nanoseconds "paired_window$mib")" \
    'BEGIN { printf "  %-36s %5.3fx\n", label, r / 10000 }'
done

echo
echo "QaxCheck on 1 GiB, cold: the file's pages dropped before each run, median of $cold_rounds rounds, x cat"
for ((r = 0; r < cold_rounds; r++)); do
  for name in mapped streamed cat; do
    "$work/drop_pages" "$big"
    case $name in
      mapped) time_runs cold_mapped 1 "$work/head/build/bin/QaxCheck" "$big" ;;
      streamed) time_runs cold_streamed 1 "$work/streamed/build/bin/QaxCheck" "$big" ;;
      cat) time_runs cold_cat 1 cat "$big" ;;
    esac
  done
done
row "QaxCheck, mapped" cold_mapped cold_cat
row "QaxCheck, streamed" cold_streamed cold_cat
row "cat" cold_cat cold_cat
from_disk "$big"

echo
echo "QaxInfo on 200,000 tracks of 20000 bytes ($(stat -c %s "$many") bytes), warm, median of $rounds rounds, x cat"
for ((r = 0; r < rounds; r++)); do
  time_runs many_mapped 1 "$work/head/build/bin/QaxInfo" "$many"
  time_runs many_positioned 1 "$work/streamed/build/bin/QaxInfo" "$many"
  time_runs many_previous 1 "$work/previous/build/bin/QaxInfo" "$many"
  time_runs many_cat 1 cat "$many"
done
row "QaxInfo, mapped" many_mapped many_cat
row "QaxInfo, positioned reads" many_positioned many_cat
row "QaxInfo, $previous" many_previous many_cat
row "cat" many_cat many_cat

echo
echo "80 tracks ($(stat -c %s "$small") bytes), one run, median of $small_rounds rounds of $small_runs runs," \
  "x $previous"
for ((r = 0; r < small_rounds; r++)); do
  for build_name in head streamed previous; do
    time_runs "small_check_$build_name" "$small_runs" "$work/$build_name/build/bin/QaxCheck" "$small"
    time_runs "small_info_$build_name" "$small_runs" "$work/$build_name/build/bin/QaxInfo" "$small"
  done
  time_runs small_cat "$small_runs" cat "$small"
done
for program in check info; do
  label=$([ $program = check ] && echo QaxCheck || echo QaxInfo)
  row "$label, mapped" "small_${program}_head" "small_${program}_previous"
  row "$label, streamed" "small_${program}_streamed" "small_${program}_previous"
  row "$label, $previous" "small_${program}_previous" "small_${program}_previous"
done
row "cat (x QaxCheck, $previous)" small_cat small_check_previous

# The maximum resident set size in KiB, as /usr/bin/time -v reports it.
peak_kib() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null || true
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}
echo
echo "Peak memory (/usr/bin/time -v, maximum resident set size in KiB)"
printf '  %-36s %10s %10s %10s\n' "" "80 tracks" "1 GiB" "4.0 GB"
for build_name in head streamed previous window2 window8; do
  for program in QaxCheck QaxInfo; do
    printf '  %-36s %10s %10s %10s\n' "$program, $build_name" "$(peak_kib "$work/$build_name/build/bin/$program" "$small")" \
      "$(peak_kib "$work/$build_name/build/bin/$program" "$big")" "$(peak_kib "$work/$build_name/build/bin/$program" "$many")"
  done
done
