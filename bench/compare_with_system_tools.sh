#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times QaxCheck and QaxInfo side by side with the system's own tools on the same
# page-cached archives, and measures the peak memory of both programs.
#
#   bench/compare_with_system_tools.sh [BUILD_DIR]      (default: build/release)
#
# Writes three intact archives with write_bench_archive into a temporary directory
# under BUILD_DIR (about 5 GB in all, removed at the end):
#   - 1 GiB of 20000-byte tracks: QaxCheck against `cksum -a crc` and `cat`;
#   - 80 tracks, about 900 KB, where starting the process is most of the work:
#     both programs against `cat` and a small C program that reads the file;
#   - 200,000 tracks of 20000 bytes: QaxInfo, which reads only the track headers,
#     against `cat` reading the whole file.
# Every figure is the median of several rounds; within a round the commands run
# one after another, so that a change in the machine's load hits all of them alike.
# Output of every command goes to /dev/null.
#
# Environment: ROUNDS (default 11) rounds on the large archives; SMALL_ROUNDS
# (default 7) rounds of SMALL_RUNS (default 200) runs each on the small archive.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
count_from_environment rounds ROUNDS 11 1
count_from_environment small_rounds SMALL_ROUNDS 7 1
count_from_environment small_runs SMALL_RUNS 200 1

"$(dirname "$0")/../tools/prerequisites" bench
require_built QaxCheck QaxInfo write_bench_archive
if ! cksum -a crc /dev/null >/dev/null 2>&1; then
  echo "this cksum has no -a crc (GNU coreutils 9 or later needed)" >&2
  exit 1
fi

make_work_directory bench

# time_loop NAME RUNS COMMAND...: runs the command RUNS times and records the time
# of one run, the loop's time divided by RUNS.
time_loop() {
  local name=$1 runs=$2 start end i
  shift 2
  start=$(now_ns)
  for ((i = 0; i < runs; i++)); do
    "$@" >/dev/null
  done
  end=$(now_ns)
  record "$name" $(((end - start) / runs))
}

# Runs the command with its exit status ignored: QaxCheck and QaxInfo end with their
# own status, and the timing loops must go on after a failure would have shown.
run() { "$@" || true; }


row() { printf '  %-34s %9s s\n' "$1" "$(seconds "$2")"; }

# What a C program needs at least to read the file: start, open, read, end.
cat >"$work/read_file.c" <<'EOF'
#include <stdio.h>
int main(int argc, char** argv) {
    static char buffer[1 << 17];
    FILE* file = argc == 2 ? fopen(argv[1], "rb") : NULL;
    if (file == NULL) return 1;
    while (fread(buffer, 1, sizeof buffer, file) == sizeof buffer) {
    }
    fclose(file);
    puts("read");
    return 0;
}
EOF
"${CC:-cc}" -O2 -o "$work/read_file" "$work/read_file.c"

gib=$((1 << 30))
record_size=$((20 + 20000))
big=$work/BIG.QAX small=$work/SMALL.QAX many=$work/MANY.QAX
echo "writing the archives into $work"
"$bin/write_bench_archive" "$big" $(((gib - 56) / record_size)) 20000
"$bin/write_bench_archive" "$small" 80 11264
"$bin/write_bench_archive" "$many" 200000 20000
# Each archive must pass, else the figures would time an early failure.
for file in "$big" "$small" "$many"; do
  "$bin/QaxCheck" "$file" >/dev/null || { echo "QaxCheck rejects $file" >&2; exit 1; }
done
warm() { cat "$1" >/dev/null; }

echo
echo "QaxCheck on 1 GiB of 20000-byte tracks ($(stat -c %s "$big") bytes), median of $rounds rounds"
warm "$big"
for ((r = 0; r < rounds; r++)); do
  time_once big_check "$bin/QaxCheck" "$big"
  time_once big_cksum cksum -a crc "$big"
  time_once big_cat cat "$big"
done
row "QaxCheck FILE" big_check
row "cksum -a crc FILE" big_cksum
row "cat FILE" big_cat
echo "  QaxCheck / cksum: $(ratio big_check big_cksum)   QaxCheck / cat: $(ratio big_check big_cat)"

echo
echo "80 tracks ($(stat -c %s "$small") bytes), median of $small_rounds rounds of $small_runs runs, time of one run"
warm "$small"
for ((r = 0; r < small_rounds; r++)); do
  time_loop small_check "$small_runs" run "$bin/QaxCheck" "$small"
  time_loop small_info "$small_runs" run "$bin/QaxInfo" "$small"
  time_loop small_cat "$small_runs" cat "$small"
  time_loop small_c "$small_runs" "$work/read_file" "$small"
  time_loop small_cksum "$small_runs" cksum -a crc "$small"
done
row "QaxCheck FILE" small_check
row "QaxInfo FILE" small_info
row "cat FILE" small_cat
row "C program reading FILE" small_c
row "cksum -a crc FILE" small_cksum
echo "  QaxCheck / cat: $(ratio small_check small_cat)   QaxInfo / cat: $(ratio small_info small_cat)"
echo "  QaxCheck / C program: $(ratio small_check small_c)   QaxInfo / C program: $(ratio small_info small_c)"

echo
echo "QaxInfo on 200,000 tracks of 20000 bytes ($(stat -c %s "$many") bytes), median of $rounds rounds"
warm "$many"
for ((r = 0; r < rounds; r++)); do
  time_once many_info "$bin/QaxInfo" "$many"
  time_once many_cat cat "$many"
done
row "QaxInfo FILE" many_info
row "cat FILE" many_cat
echo "  QaxInfo / cat: $(ratio many_info many_cat)"

# System calls, counted by strace: how many reads and seeks a track costs.
if command -v strace >/dev/null; then
  # calls NAME: the number of NAME calls in the last count.
  calls() { awk -v name="$1" '$NF == name { n = $4 } END { print n + 0 }' "$work/strace.txt"; }
  per_track() { awk -v n="${1:-0}" -v tracks="$2" 'BEGIN { printf "%.3f", n / tracks }'; }
  echo
  echo "System calls (strace -c)"
  strace -c -o "$work/strace.txt" -e trace=read,lseek "$bin/QaxCheck" "$big" >/dev/null
  big_tracks=$(((gib - 56) / record_size))
  echo "  QaxCheck, 1 GiB:        $(calls read) reads, $(calls lseek) seeks for $big_tracks tracks:" \
    "$(per_track "$(calls read)" "$big_tracks") reads a track"
  strace -c -o "$work/strace.txt" -e trace=read,pread64,lseek "$bin/QaxInfo" "$many" >/dev/null
  echo "  QaxInfo, 200,000 tracks: $(calls read) reads, $(calls pread64) positioned reads," \
    "$(calls lseek) seeks: $(per_track "$(calls pread64)" 200000) positioned reads a track"
  strace -o "$work/strace.txt" -e trace=read,pread64 "$bin/QaxInfo" "$many" >/dev/null
  echo "  QaxInfo's reads by size: $(grep -o '= [0-9]*$' "$work/strace.txt" | sort | uniq -c | sort -rn |
    awk '{ printf "%s%s of %s bytes", sep, $1, $3; sep = ", " }')"
else
  echo
  echo "strace not found (Debian package strace): system calls not counted"
fi

# Peak memory: the maximum resident set size in KiB and the page faults, as
# /usr/bin/time -v reports them. The faults count every page a run touches; the
# resident size moves in steps of some 128 KiB from one run to the next.
peak_memory() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null || true
  awk -F': ' '/Maximum resident set size/ { kib = $2 } /Minor .*page faults/ { faults = $2 }
              END { printf "%6s KiB %4s pf", kib, faults }' "$work/time.txt"
}

echo
echo "Peak memory (/usr/bin/time -v: maximum resident set size, minor page faults)"
printf '  %-24s %-17s %-17s %s\n' "" "80 tracks" "1 GiB" "200,000 tracks"
for command in QaxCheck QaxInfo read_file; do
  if [ "$command" = read_file ]; then
    program=$work/read_file label="C program reading FILE"
  else
    program=$bin/$command label="$command FILE"
  fi
  printf '  %-24s %s  %s  %s\n' "$label" "$(peak_memory "$program" "$small")" \
    "$(peak_memory "$program" "$big")" "$(peak_memory "$program" "$many")"
done
