# SPDX-License-Identifier: MIT
# What the benchmark scripts share, sourced by each: their usage and command-line
# check, the build folder and a work folder, the test that the programs are built, the counts of rounds and runs from
# the environment, a clock, a command timed once, a command timed in turn with the
# one it is measured against, the times of each command recorded under a name, and
# their medians.

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "bench/timing.sh is sourced by the benchmark scripts, not run: see bench/*.sh --help"
  case ${1:-} in --help | -h) exit 0 ;; *) exit 2 ;; esac
fi

# answer_usage_calls "$@": the sourcing script's leading comment, from its third line
# to `set -euo pipefail`, is its usage. --help prints it and ends with 0; an option
# or more than one argument prints it on standard error and ends with 2.
answer_usage_calls() {
  case ${1:-} in
  --help | -h) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
  esac
  if [ $# -gt 1 ]; then
    usage >&2
    exit 2
  fi
}

usage() { sed -n '3,/^set -euo pipefail$/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; }

# set_up_bench "$@": answers the usage calls, then sets `build_dir` to the argument
# (default build/release) and `bin` to the folder of its programs.
set_up_bench() {
  answer_usage_calls "$@"
  build_dir=${1:-build/release}
  bin=$build_dir/bin
}

# make_work_directory NAME: sets `work` to a new directory NAME.XXXXXX under
# $build_dir, removed when the script ends.
make_work_directory() {
  work=$(mktemp -d "$build_dir/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

# require_built PROGRAM...: ends with 1 and says so unless each is built in $bin.
require_built() {
  local program
  for program; do
    if [ ! -x "$bin/$program" ]; then
      echo "$bin/$program is missing: build first, e.g. cmake --workflow --preset release" >&2
      exit 1
    fi
  done
}

# clock_ns VARIABLE: sets VARIABLE to the nanoseconds since some fixed moment. Bash's
# own clock needs no process, and setting a variable no subshell, whose ending would
# count in a short time measured; the clock is read once, so that its seconds and
# microseconds belong together.
clock_ns() {
  local reading=${EPOCHREALTIME:-}
  if [ -n "$reading" ]; then
    printf -v "$1" '%d' $((${reading%[.,]*} * 1000000000 + 10#${reading#*[.,]} * 1000))
  else
    printf -v "$1" '%d' "$(date +%s%N)"
  fi
}

# count_from_environment NAME VARIABLE DEFAULT MINIMUM: sets NAME to the count in
# the environment's VARIABLE, DEFAULT where it is unset. A count is decimal digits
# alone, at least MINIMUM, at most nine digits (bash's arithmetic takes a leading 0
# for octal and wraps past 19); anything else, "" too, ends with the usage and 2.
count_from_environment() {
  local value=${!2-$3}
  if [[ ! $value =~ ^[0-9]{1,9}$ ]] || ((10#$value < $4)); then
    usage >&2
    exit 2
  fi
  printf -v "$1" '%d' "$((10#$value))"
}

# Nanoseconds since the same moment, written out.
now_ns() {
  local nanoseconds
  clock_ns nanoseconds
  echo "$nanoseconds"
}

# time_once NAME COMMAND...: runs the command once, its output to /dev/null and its
# status ignored (the programs end with statuses of their own, and a round goes on
# after a failure would have shown), and records its time under NAME.
time_once() {
  local name=$1 start end
  shift
  start=$(now_ns)
  "$@" >/dev/null || true
  end=$(now_ns)
  record "$name" $((end - start))
}

# timed VARIABLE COMMAND...: runs the command, its output to /dev/null and its status
# ignored, and sets VARIABLE to its time in nanoseconds.
timed() {
  local variable=$1 start end
  shift
  clock_ns start
  "$@" >/dev/null 2>&1 || true
  clock_ns end
  printf -v "$variable" '%d' $((end - start))
}

# run_timed NAME COMMAND...: runs the command once as `timed` does, records its time
# under NAME and sets `last` to it.
run_timed() {
  local name=$1
  shift
  timed last "$@"
  record "$name" "$last"
}

round=0
# paired NAME BASE COMMAND...: one sample of COMMAND against the function BASE, in an
# order that flips every round; records COMMAND's time under NAME, BASE's under
# NAME.base and their ratio, in ten-thousandths, under NAME.ratio.
paired() {
  local name=$1 base=$2 base_ns command_ns
  shift 2
  if ((round % 2 == 0)); then
    timed base_ns "$base"
    timed command_ns "$@"
  else
    timed command_ns "$@"
    timed base_ns "$base"
  fi
  record "$name" "$command_ns"
  record "$name.base" "$base_ns"
  record "$name.ratio" $((command_ns * 10000 / base_ns))
}

median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# record NAME NANOSECONDS: adds one time to those recorded under NAME.
declare -A samples
record() { samples[$1]+=" $2"; }

# nanoseconds NAME: the median of the times recorded under NAME.
# shellcheck disable=SC2086  # the samples are blank-separated numbers
nanoseconds() { median ${samples[$1]}; }

# seconds NAME: the same median in seconds, to four places.
seconds() { nanoseconds "$1" | awk '{ printf "%.4f", $1 / 1e9 }'; }

# ratio NAME BASE: NAME's median divided by BASE's.
ratio() { awk -v a="$(nanoseconds "$1")" -v b="$(nanoseconds "$2")" 'BEGIN { printf "%.2f", a / b }'; }
