#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tools that write sample, fuzz and benchmark files, the benchmark and fuzzing
# scripts and CI's fresh-root step: --help prints the usage to standard output and
# ends with 0; a wrong call prints the same usage to standard error and ends with
# 2; and none of them writes a file, least of all one named like an option.
#
#   tool_usage_test.sh BUILT_PROGRAMS_DIR SOURCE_DIR
# TARGET_EMULATOR, when set, is the command that runs the target's programs here.
set -euo pipefail
programs_dir=$(realpath "$1") source_dir=$(realpath "$2")
read -r -a run_on_target <<< "${TARGET_EMULATOR:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The calls run in a folder of their own, so that a file one of them writes, even
# one named like the captured streams, is found there.
mkdir "$work/calls"
cd "$work/calls"
failed=0
complain() { echo "$*"; failed=1; }

# run NAME [VARIABLE=VALUE...] ARGUMENTS...: runs the tool or script NAME with the
# variables set in its environment, its streams into out and err.
run() {
    local name=$1 settings=()
    shift
    while [[ ${1:-} =~ ^[A-Z_]+= ]]; do
        settings+=("$1")
        shift
    done
    status=0
    (
        # A call that writes on and on is cut off by the file size limit, not by a full disk.
        ulimit -f $((64 * 1024))
        case $name in
        */*) exec env "${settings[@]}" bash "$source_dir/$name" "$@" ;;
        *.sh) exec env "${settings[@]}" bash "$source_dir/bench/$name" "$@" ;;
        *) exec env "${settings[@]}" "${run_on_target[@]}" "$programs_dir/$name" "$@" ;;
        esac
    ) > "$work/out" 2> "$work/err" || status=$?
}

# check NAME USAGE_START WRONG_CALL...: --help and each wrong call of NAME. A wrong
# call is its words as the shell quotes them, so '' is an empty argument and ' 5'
# one with a blank; words VARIABLE=VALUE in front go into the environment.
check() {
    local name=$1 usage_start=$2 usage wrong words
    shift 2
    run "$name" --help
    usage=$(cat "$work/out")
    [[ $status == 0 && -s $work/out && ! -s $work/err && $usage == "$usage_start"* ]] ||
        complain "$name --help ended with $status, printed:"$'\n'"$usage"$'\n'"and on standard error:"$'\n'"$(cat "$work/err")"
    for wrong in "$@"; do
        eval "words=($wrong)"
        run "$name" "${words[@]}"
        [[ $status == 2 && ! -s $work/out && $(cat "$work/err") == "$usage" ]] ||
            complain "$name $wrong ended with $status, printed:"$'\n'"$(cat "$work/out")"$'\n'"and on standard error:"$'\n'"$(cat "$work/err")"
    done
}

check write_sample_archive "usage: write_sample_archive OUTPUT"$'\n' "" "-o" "--output" "a b" "-h x"
check write_fuzz_corpus "usage: write_fuzz_corpus CORPUS_DIRECTORY"$'\n' "" "--help-me" "a b"
check write_bench_archive "usage: write_bench_archive OUTPUT TRACKS PACKED_BYTES"$'\n' \
    "" "out" "out 10" "--out 10 100" "out -1 100" "out ' -1' 100" "out +5 100" "out ' 5' 100" "out '5 ' 100" \
    "out '' 100" "out 18446744073709551616 100" "out 10 0" "out 10 65536" "out 10 x" "out 10 +100" "out 10 ''"
check write_bench_collection "usage: write_bench_collection DIRECTORY COUNT TRACKS PACKED_BYTES"$'\n' \
    "" "dir 1 1" "-d 1 1 1" "dir 0 1 1" "dir 1 32768 1" "dir 1 1 65536" "dir ' -1' 1 1" "dir +5 1 1" \
    "dir ' 5' 1 1" "dir '' 1 1" "dir 1 +5 1" "dir 1 ' 5' 1" "dir 1 1 ''" "dir 1 1 0x10"
# wrong_counts VARIABLE...: sets `counts` to calls that give each variable a count
# that is wrong in each way: a sign, a blank, no digit, too long; and, but for CPU,
# a count of 0.
wrong_counts() {
    local variable
    counts=()
    for variable in "$@"; do
        counts+=("$variable=-1" "$variable=+5" "$variable=' 5'" "$variable=''" "$variable=x" "$variable=1234567890")
        [[ $variable == CPU ]] || counts+=("$variable=0")
    done
}
wrong_counts ROUNDS XARGS_ROUNDS
check scan_collection.sh "" "--build" "-x" "build/release more" "${counts[@]}"
wrong_counts ROUNDS
check catalog_collection.sh "" "--build" "-x" "build/release more" "${counts[@]}"
wrong_counts COUNT ROUNDS
check compare_collection.sh "" "--build" "-x" "build/release more" "${counts[@]}"
wrong_counts ROUNDS SMALL_ROUNDS SMALL_RUNS
check compare_with_system_tools.sh "" "--build" "-x" "build/release more" "${counts[@]}"
wrong_counts ROUNDS COLD_ROUNDS SMALL_ROUNDS SMALL_RUNS CPU
check compare_reading_paths.sh "" "--previous" "main more" "${counts[@]}"
wrong_counts ROUNDS BIG_ROUNDS CPU
check million_archives.sh "" "--build" "-x" "build/release more" "${counts[@]}"
wrong_counts ROUNDS COLD_ROUNDS SMALL_RUNS CPU
check measure_side_by_side.sh "" "--build" "-x" "build/release more" "${counts[@]}"
wrong_counts ROUNDS CPU
check qaxinfo_page_cache.sh "" "--build" "-x" "build/release more" "${counts[@]}"
check per_file_floor "usage: per_file_floor read|crc16 LIST"$'\n' "" "read" "sum list" "-r list" "read list more"
check fuzz/run_fuzzers.sh "" "--seconds" "x" "60 more" "-1" "+5" "' 5'" "''" "1234567890"
check .ci/fresh-root "" "--build" "build/release more"
grep -qF 'bench/scan_collection.sh [BUILD_DIR]' <(bash "$source_dir/bench/scan_collection.sh" --help) ||
    complain "bench/scan_collection.sh --help does not show how to call it"

left=$(find . -mindepth 1)
[[ -z $left ]] || complain "files left behind:"$'\n'"$left"
exit "$failed"
