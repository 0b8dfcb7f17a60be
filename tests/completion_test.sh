#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion given offers, for both programs, directories and the files
# ending in .qax in any case, and nothing else.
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

failed=0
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
exit "$failed"
