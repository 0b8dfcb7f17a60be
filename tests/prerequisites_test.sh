#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/prerequisites against stand-ins for dpkg-query, apt-get, sudo and id, on a
# small package list of its own: what it prints, and which commands it runs, as
# root and not, with everything installed or not, and without apt.
#
#   prerequisites_test.sh PREREQUISITES_SCRIPT
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
complain() { echo "$*"; failed=1; }

mkdir "$work/tools" "$work/stand-ins" "$work/no-apt"
cp "$1" "$work/tools/prerequisites"
cat > "$work/tools/packages" <<'LIST'
# SPDX-License-Identifier: MIT
# build       building
# check       checking
build       g++                          the C++ compiler
build       cmake                        configures and builds
check       cmake                        configures and builds
check       groff                        formats the pages
check       nodejs/qax-page-runner       runs the page's tests
LIST
# INSTALLED names the packages dpkg-query reports installed; every command the
# script runs as root is written to the log.
cat > "$work/stand-ins/dpkg-query" <<'STANDIN'
#!/bin/bash
shift 2
for package in "$@"; do
    [[ " $INSTALLED " == *" $package "* ]] && echo "$package install ok installed"
done
exit 0
STANDIN
cat > "$work/stand-ins/apt-get" <<'STANDIN'
#!/bin/bash
echo "apt-get $* ($DEBIAN_FRONTEND)" >> "$LOG"
STANDIN
cat > "$work/stand-ins/sudo" <<'STANDIN'
#!/bin/bash
echo -n "sudo " >> "$LOG"
exec "$@"
STANDIN
printf '#!/bin/bash\necho "$USER_ID"\n' > "$work/stand-ins/id"
chmod +x "$work"/stand-ins/*
for tool in bash dirname grep sed env; do
    ln -s "$(command -v "$tool")" "$work/no-apt/$tool"
done
ln -s "$work/stand-ins/id" "$work/no-apt/id"

# expect NAME STATUS OUTPUT LOG PATH USER_ID INSTALLED GROUP...: runs the script
# with standard output and error together.
expect() {
    local name=$1 status=$2 output=$3 log=$4 path=$5 user_id=$6 installed=$7 actual_status=0
    shift 7
    : > "$work/log"
    PATH=$path USER_ID=$user_id INSTALLED=$installed LOG=$work/log \
        bash "$work/tools/prerequisites" "$@" > "$work/out" 2>&1 || actual_status=$?
    [[ $actual_status == "$status" && $(cat "$work/out") == "$output" && $(cat "$work/log") == "$log" ]] ||
        complain "$name: status $actual_status, printed:"$'\n'"$(cat "$work/out")"$'\n'"ran:"$'\n'"$(cat "$work/log")"
}
stand_ins=$work/stand-ins:/usr/bin:/bin
without_sudo=$work/stand-ins/no-sudo
mkdir "$without_sudo"
for tool in dpkg-query apt-get id; do ln -s "$work/stand-ins/$tool" "$without_sudo/$tool"; done
for tool in bash dirname grep sed env; do ln -s "$(command -v "$tool")" "$without_sudo/$tool"; done

expect "all installed" 0 "" "" "$stand_ins" 0 "g++ cmake" build
expect "as root" 0 "tools/prerequisites: installing with apt-get:
  g++                          the C++ compiler
  groff                        formats the pages
  nodejs                       runs the page's tests" "apt-get update -q (noninteractive)
apt-get install -y -q --no-install-recommends g++ groff nodejs (noninteractive)" "$stand_ins" 0 "cmake" build check
expect "not root" 0 "tools/prerequisites: installing with apt-get through sudo:
  groff                        formats the pages" "sudo apt-get update -q (noninteractive)
sudo apt-get install -y -q --no-install-recommends groff (noninteractive)" "$stand_ins" 1000 "cmake nodejs" check
ln -s /bin/true "$work/stand-ins/qax-page-runner"
expect "the command there" 0 "" "" "$stand_ins" 1000 "cmake groff" check
expect "no sudo" 1 "tools/prerequisites: these packages are missing, and installing them needs
root or sudo:
  g++                          the C++ compiler" "" "$without_sudo" 1000 "cmake" build
expect "no apt" 1 "tools/prerequisites: this system has no apt-get. Install what these Debian
packages hold with its own package manager, then go on with the commands
that follow this one:
  g++                          the C++ compiler
  cmake                        configures and builds" "" "$work/no-apt" 0 "" build
usage="usage: tools/prerequisites GROUP...
Installs the Debian packages of each group that are missing (apt-get, through
sudo unless run as root). The groups, as tools/packages lists them:
  build       building
  check       checking"
expect "help" 0 "$usage" "" "$stand_ins" 0 "" --help
expect "no group" 2 "$usage" "" "$stand_ins" 0 ""
expect "unknown group" 2 "tools/prerequisites: no group 'web'
$usage" "" "$stand_ins" 0 "" build web
exit "$failed"
