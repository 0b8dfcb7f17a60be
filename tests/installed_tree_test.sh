#!/usr/bin/env bash
# Installs the build tree into a temporary root and checks that exactly the
# programs, their manual pages and the shell completion land there, and that the
# installed programs print the same output and end with the same status as the
# built ones.
#
#   installed_tree_test.sh install BUILD_DIR SOURCE_DIR BUILT_PROGRAMS_DIR
#       cmake --install into a prefix of its own
#   installed_tree_test.sh package BUILD_DIR SOURCE_DIR BUILT_PROGRAMS_DIR
#       the Debian package (cpack -G DEB), unpacked with dpkg-deb -x
#
# CMAKE and CPACK name the tools of the CMake that configured the build (default:
# cmake and cpack on the PATH), PROJECT_VERSION the version the package must carry,
# PACKAGE_ARCHITECTURE its Debian architecture (default: this machine's).
# TARGET_EMULATOR, when set, is the command that runs the target's programs here
# (a cross build's emulator); the programs are run through it.
# The package form ends with 77, which the test runner reports as skipped, when
# dpkg-deb is not installed.
set -euo pipefail
mode=$1 build_dir=$2 source_dir=$3 built_programs_dir=$4
read -r -a run_on_target <<< "${TARGET_EMULATOR:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
complain() { echo "$*"; failed=1; }

case $mode in
install)
    # A prefix with a blank in it, far from /usr and /usr/local.
    root="$work/opt/qax tools"
    "${CMAKE:-cmake}" --install "$build_dir" --prefix "$root" > "$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    ;;
package)
    if ! command -v dpkg-deb > /dev/null; then
        echo "dpkg-deb is not installed: the Debian package is not checked"
        exit 77
    fi
    "${CPACK:-cpack}" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; exit 1; }
    packages=("$work"/package/*.deb)
    [[ ${#packages[@]} == 1 && -f ${packages[0]} ]] || { cat "$work/cpack.log"; exit 1; }
    for field in Package=qax-tools "Version=$PROJECT_VERSION" \
                 "Architecture=${PACKAGE_ARCHITECTURE:-$(dpkg --print-architecture)}" \
                 "Maintainer=QAX Tools developers <qax-tools@example.invalid>"; do
        value=$(dpkg-deb --field "${packages[0]}" "${field%%=*}")
        [[ $value == "${field#*=}" ]] || complain "package field ${field%%=*} is '$value', not '${field#*=}'"
    done
    dpkg-deb -x "${packages[0]}" "$work/root"
    root="$work/root/usr"
    [[ -z $(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr) ]] ||
        complain "the package installs outside /usr"
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac

expected_files="bin/QaxCheck
bin/QaxInfo
share/bash-completion/completions/QaxCheck
share/bash-completion/completions/QaxInfo
share/man/man1/QaxCheck.1
share/man/man1/QaxInfo.1"
actual_files=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual_files != "$expected_files" ]]; then
    complain "installed files:"$'\n'"$actual_files"$'\n'"expected:"$'\n'"$expected_files"
fi

for page in QaxInfo.1 QaxCheck.1; do
    cmp -s "$root/share/man/man1/$page" "$source_dir/man/$page" || complain "$page differs from man/$page"
done
for program in QaxInfo QaxCheck; do
    cmp -s "$root/share/bash-completion/completions/$program" "$source_dir/completion/qax-tools.bash" ||
        complain "completion for $program differs from completion/qax-tools.bash"
done

# Runs program $1 with the remaining arguments as installed and as built: the same
# output, the same status, and nothing on standard error.
compare() {
    local program=$1 tree
    shift
    for tree in installed built; do
        local binary="$root/bin/$program"
        [[ $tree == built ]] && binary="$built_programs_dir/$program"
        local status=0
        "${run_on_target[@]}" "$binary" "$@" > "$work/$tree.out" 2> "$work/$tree.err" || status=$?
        echo "status $status" >> "$work/$tree.out"
        [[ ! -s $work/$tree.err ]] || complain "$tree $program wrote to standard error: $(cat "$work/$tree.err")"
    done
    cmp -s "$work/installed.out" "$work/built.out" ||
        complain "installed $program $*:"$'\n'"$(cat "$work/installed.out")"$'\n'"built:"$'\n'"$(cat "$work/built.out")"
}

for program in QaxInfo QaxCheck; do
    compare "$program" "$source_dir/examples/SAMPLE.QAX"
    compare "$program"
done
exit "$failed"
