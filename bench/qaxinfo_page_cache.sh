#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times QaxInfo on one archive of 200,000 tracks of 20000 bytes (4.0 GB) against
# `cat`, in both states the page cache may hold the file in, and against the build
# that reads every header with a positioned read (bin/streamed/QaxInfo, built with
# the tests):
#   - just written: the archive copied in 4 KiB writes, as a program writes its
#     records, and not read since, so that the page cache holds it page by page;
#   - read from the disk: its pages dropped and read back once by `cat`, so that the
#     page cache holds it in large folios.
# The page faults of one QaxCheck run in each state (/usr/bin/time), which maps the
# whole file whatever the state, show the state: one per folio or per 64 KiB.
#
#   bench/qaxinfo_page_cache.sh [BUILD_DIR]      (default: build/release)
#
# The archive is written into a temporary directory under BUILD_DIR and removed at
# the end. Every command runs on one processor (CPU, default 2), one after another
# within a round; every figure is the median of ROUNDS (default 9) rounds. Output
# goes to /dev/null.
set -euo pipefail

# The comment above is the usage.
source "$(dirname "$0")/timing.sh"
set_up_bench "$@"
count_from_environment rounds ROUNDS 9 1
count_from_environment cpu CPU 2 0

require_built QaxInfo QaxCheck streamed/QaxInfo write_bench_archive
make_work_directory bench

# From here on this shell and every command it starts run on the one processor.
taskset -cp "$cpu" $$ >/dev/null

echo "writing the archive into $work"
"$bin/write_bench_archive" "$work/written" 200000 20000
dd if="$work/written" of="$work/MANY.QAX" bs=4096 status=none
rm "$work/written"
many=$work/MANY.QAX

# faults: the page faults of one QaxCheck run, or "?" without /usr/bin/time.
faults() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %R -o "$work/faults" "$bin/QaxCheck" "$many" >/dev/null || true
    cat "$work/faults"
  else
    echo "?"
  fi
}

# state LABEL: times the three commands in the page cache's present state.
state() {
  local r
  for ((r = 0; r < rounds; r++)); do
    time_once "$1.info" "$bin/QaxInfo" "$many"
    time_once "$1.positioned" "$bin/streamed/QaxInfo" "$many"
    time_once "$1.cat" cat "$many"
  done
  printf '  %-22s QaxInfo %s (x cat %s), positioned reads %s (x cat %s), cat %s s; QaxCheck %s page faults\n' "$1" \
    "$(seconds "$1.info")" "$(ratio "$1.info" "$1.cat")" "$(seconds "$1.positioned")" \
    "$(ratio "$1.positioned" "$1.cat")" "$(seconds "$1.cat")" "$(faults)"
}

echo "QaxInfo on 200,000 tracks of 20000 bytes ($(stat -c %s "$many") bytes), on processor $cpu," \
  "median of $rounds rounds, in seconds"
state "just written"
# Flushed, its pages dropped, and read back once, as a file read from the disk.
sync "$many"
dd if="$many" iflag=nocache count=0 status=none
cat "$many" >/dev/null
state "read from the disk"
