# SPDX-License-Identifier: MIT
# Timing shared by the benchmark scripts, which source it: a clock, the times of
# each command recorded under a name, and their medians.

# Nanoseconds since some fixed moment; bash's own clock needs no process.
now_ns() {
  if [ -n "${EPOCHREALTIME:-}" ]; then
    local seconds=${EPOCHREALTIME%[.,]*} micros=${EPOCHREALTIME#*[.,]}
    echo $((seconds * 1000000000 + 10#$micros * 1000))
  else
    date +%s%N
  fi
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
