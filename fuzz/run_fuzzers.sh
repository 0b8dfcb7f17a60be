#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target of the preset `fuzz` from its committed seed corpus for a
# bounded time and fails on the first crash, hang or wrong verdict.
#
#   fuzz/run_fuzzers.sh [SECONDS]
#
# SECONDS (default 60) is shared out over the targets: 8 hundredths each to the four
# that run in-process, and 34 hundredths each to the two whole-program targets,
# which fork two processes per input (one for each way of reading) and so run
# far fewer inputs a second. New inputs go to a scratch corpus; an input that
# fails is kept in build/fuzz/artifacts/.
set -euo pipefail
# The comment above is the usage.
usage() { sed -n '3,/^set -euo pipefail$/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
    usage
    exit 0
fi
# At most nine digits, so that the shares below never wrap; "" is no number.
if [[ $# -gt 1 || ! ${1-60} =~ ^[0-9]{1,9}$ ]]; then
    usage >&2
    exit 2
fi
cd "$(dirname "$0")/.."

seconds=$((10#${1-60}))
bin=build/fuzz/bin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

in_process=$((seconds * 8 / 100))
whole_program=$((seconds * 34 / 100))
(( in_process > 0 )) || in_process=1
(( whole_program > 0 )) || whole_program=1

total_runs=0
run_target() {
    local target=$1 time=$2
    shift 2
    local artifacts=build/fuzz/artifacts/$target
    mkdir -p "$scratch/$target" "$artifacts"
    if ! "$bin/$target" -max_total_time="$time" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$@" "$scratch/$target" "fuzz/corpus/$target" > "$scratch/$target.log" 2>&1; then
        tail -n 60 "$scratch/$target.log"
        echo "fuzz: $target failed; the input is in $artifacts/" >&2
        exit 1
    fi
    local runs
    runs=$(sed -n 's/^Done \([0-9]*\) runs in.*/\1/p' "$scratch/$target.log")
    total_runs=$((total_runs + runs))
    printf 'fuzz: %-22s %10d runs in %3d s, no failure\n' "$target" "$runs" "$time"
}

run_target decoders_fuzzer "$in_process"
run_target archive_name_fuzzer "$in_process"
run_target creation_time_fuzzer "$in_process"
run_target qaxscan_fuzzer "$in_process" -use_value_profile=1
# The harness's own comparisons of the header fields guide these two through the
# value profile, since comparisons made in the forked program reach no one.
run_target qaxcheck_fuzzer "$whole_program" -use_value_profile=1
run_target qaxinfo_fuzzer "$whole_program" -use_value_profile=1
echo "fuzz: $total_runs runs in all, no failure"
