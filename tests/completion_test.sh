#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion given offers, for every program, directories and the files
# ending in .qax in any case, and nothing else; for QaxScan also its options, and
# any file after --from and --compare.
set -euo pipefail
completion_file=$(realpath "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir disks sub.qax
touch a.qax B.QAX c.Qax 'with blank.qax' notes.txt qax x.qaxe disks/in.QAX disks/other.zip

# The names the registered completion offers for the word $2 after program $1, each
# once (readline drops the second of a directory that both -f and plusdirs give).
offered() {
    bash -c '
        set -euo pipefail
        source "$1"
        registered=$(complete -p "$2")
        registered=${registered#complete }
        eval "compgen ${registered% "$2"} -- \"\$3\"" | LC_ALL=C sort -u
    ' offered "$completion_file" "$1" "$2"
}

# The names QaxScan's completion function offers for the last of the words given
# after the program's name, each once.
offered_by_function() {
    bash -c '
        set -euo pipefail
        source "$1"
        compopt() { :; }  # only a completion that readline runs can set its options
        shift
        COMP_WORDS=(QaxScan "$@")
        COMP_CWORD=$#
        _qaxscan
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort -u
    ' offered "$completion_file" "$@"
}

failed=0
expect_scan() {
    local expected=$1 actual
    shift
    actual=$(offered_by_function "$@")
    if [[ $actual != "$expected" ]]; then
        printf 'QaxScan %q offers:\n%s\nexpected:\n%s\n' "$*" "$actual" "$expected"
        failed=1
    fi
}
expect() {
    local program=$1 word=$2 expected=$3 actual
    actual=$(offered "$program" "$word")
    if [[ $actual != "$expected" ]]; then
        printf '%s %q offers:\n%s\nexpected:\n%s\n' "$program" "$word" "$actual" "$expected"
        failed=1
    fi
}

for program in QaxInfo QaxCheck; do
    expect "$program" "" $'B.QAX\na.qax\nc.Qax\ndisks\nsub.qax\nwith blank.qax'
    expect "$program" "disks/" "disks/in.QAX"
    expect "$program" "w" "with blank.qax"
done
expect_scan $'B.QAX\na.qax\nc.Qax\ndisks\nsub.qax\nwith blank.qax' ""
expect_scan "disks/in.QAX" -q "disks/"
expect_scan $'--damaged\n--duplicates' "--d"
expect_scan $'--catalog\n--compare=\n--csv' "--c"
expect_scan $'--jobs=\n--json' "--j"
expect_scan "notes.txt" --from "n"
expect_scan "notes.txt" --compare "n"
# As bash splits --from=n and --compare=n, and --compare= with nothing after it.
expect_scan "notes.txt" --from = "n"
expect_scan "notes.txt" --compare = "n"
expect_scan $'B.QAX\na.qax\nc.Qax\ndisks\nnotes.txt\nqax\nsub.qax\nwith blank.qax\nx.qaxe' --compare "="
expect_scan "" -j ""
exit "$failed"
