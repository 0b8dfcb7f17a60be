#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a temporary root and checks that exactly the
# programs, their manual pages, the shell completion and the package documents
# land there, and that the installed programs print the same output and end with
# the same status as the built ones.
#
#   installed_tree_test.sh MODE BUILD_DIR SOURCE_DIR BUILT_PROGRAMS_DIR
#
# MODE is one of:
#   install  cmake --install into a prefix of its own
#   tgz      the portable archive (cpack -G TGZ), unpacked with tar
#   deb      the Debian package (cpack -G DEB), unpacked with dpkg-deb -x
#   rpm      the RPM package (cpack -G RPM), unpacked with rpm2cpio | cpio, or
#            with rpm2archive | tar where cpio is not installed
#
# CMAKE and CPACK name the tools of the CMake that configured the build (default:
# cmake and cpack on the PATH), PROJECT_VERSION the version the package must carry,
# PACKAGE_ARCHITECTURE and RPM_ARCHITECTURE its Debian and RPM architecture
# (default: this machine's); with STATIC_PROGRAMS=1, the programs of `install` and
# `tgz` must be linked statically.
# TARGET_EMULATOR, when set, is the command that runs the target's programs here
# (a cross build's emulator); the programs are run through it.
# The Debian package depends on the C library with dpkg-shlibdeps and without it
# alike. A package form ends with 77, which the test runner reports as skipped,
# when the tools that make or unpack it are not installed.
set -euo pipefail
mode=$1 build_dir=$2 source_dir=$3 built_programs_dir=$4
read -r -a run_on_target <<< "${TARGET_EMULATOR:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
complain() { echo "$*"; failed=1; }

# Ends with 77 unless every command named is installed.
require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" > /dev/null; then
            echo "skipped: $tool is not installed: the $mode package is not checked"
            exit 77
        fi
    done
}

# Makes the one package of generator $1, whose file name must be $2, with any
# further arguments given to cpack, and sets `package` to its file.
make_package() {
    local generator=$1 name=$2 output
    shift 2
    output=$(mktemp -d "$work/package.XXXXXX")
    "${CPACK:-cpack}" -G "$generator" --config "$build_dir/CPackConfig.cmake" -B "$output" "$@" > "$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; exit 1; }
    local packages=("$output"/*.*)
    [[ ${#packages[@]} == 1 && -f ${packages[0]} ]] || { cat "$work/cpack.log"; exit 1; }
    package=${packages[0]}
    [[ ${package##*/} == "$name" ]] || complain "the package is named ${package##*/}, not $name"
}

# Complains unless the package value $1 is $2.
expect_field() {
    [[ $2 == "$3" ]] || complain "package field $1 is '$2', not '$3'"
}

maintainer="QAX Tools developers <qax-tools@example.invalid>"
case $mode in
install)
    # A prefix with a blank in it, far from /usr and /usr/local.
    root="$work/opt/qax tools"
    "${CMAKE:-cmake}" --install "$build_dir" --prefix "$root" > "$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    ;;
tgz)
    require tar gzip
    make_package TGZ "qax-tools-$PROJECT_VERSION-Linux.tar.gz"
    mkdir "$work/root"
    tar -xzf "$package" -C "$work/root"
    root="$work/root/qax-tools-$PROJECT_VERSION-Linux"
    [[ -z $(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name "${root##*/}") ]] ||
        complain "the archive holds more than its one folder"
    ;;
deb)
    require dpkg-deb
    architecture=${PACKAGE_ARCHITECTURE:-$(dpkg --print-architecture)}
    # Without dpkg-shlibdeps the package names the newest C library version that the
    # programs' symbols ask for, which is what dpkg-shlibdeps finds where it is
    # installed.
    make_package DEB "qax-tools_${PROJECT_VERSION}_$architecture.deb" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF
    declared=$(dpkg-deb --field "$package" Depends)
    [[ $declared =~ ^libc6\ \(\>=\ 2\.[0-9]+\)$ ]] ||
        complain "without dpkg-shlibdeps, package field Depends is '$declared', not libc6 (>= 2.N)"
    make_package DEB "qax-tools_${PROJECT_VERSION}_$architecture.deb"
    expect_field Package "$(dpkg-deb --field "$package" Package)" qax-tools
    expect_field Version "$(dpkg-deb --field "$package" Version)" "$PROJECT_VERSION"
    expect_field Architecture "$(dpkg-deb --field "$package" Architecture)" "$architecture"
    expect_field Maintainer "$(dpkg-deb --field "$package" Maintainer)" "$maintainer"
    # The C library is linked dynamically, so the package depends on it: on the
    # package's own architecture's, as every package of that architecture does.
    depends=$(dpkg-deb --field "$package" Depends)
    [[ $depends == *libc6* && $depends != *libc6:* ]] ||
        complain "package field Depends is '$depends', not libc6 without an architecture"
    # A build with the sanitizers links their libraries too, which only
    # dpkg-shlibdeps finds; the C library's version is the same.
    found_c_library=$(grep -o 'libc6 ([^)]*)' <<< "$depends" || true)
    [[ $found_c_library == "$declared" ]] ||
        complain "the package depends on '$found_c_library', the symbol versions ask for '$declared'"
    dpkg-deb -x "$package" "$work/root"
    root="$work/root/usr"
    [[ -z $(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr) ]] ||
        complain "the package installs outside /usr"
    ;;
rpm)
    require rpmbuild rpm
    rpm_architecture=${RPM_ARCHITECTURE:-$(uname -m)}
    make_package RPM "qax-tools-$PROJECT_VERSION-1.$rpm_architecture.rpm"
    expect_field Name "$(rpm -qp --queryformat '%{NAME}' "$package")" qax-tools
    expect_field Version "$(rpm -qp --queryformat '%{VERSION}' "$package")" "$PROJECT_VERSION"
    expect_field License "$(rpm -qp --queryformat '%{LICENSE}' "$package")" MIT
    expect_field Architecture "$(rpm -qp --queryformat '%{ARCH}' "$package")" "$rpm_architecture"
    [[ $(rpm -qp --requires "$package") == *libc.so.6* ]] ||
        complain "the package does not require libc.so.6:"$'\n'"$(rpm -qp --requires "$package")"
    mkdir "$work/root"
    if command -v rpm2cpio > /dev/null && command -v cpio > /dev/null; then
        (cd "$work/root" && rpm2cpio "$package" | cpio --extract --make-directories --quiet)
    else
        require rpm2archive tar
        rpm2archive - < "$package" | tar -xz -C "$work/root"
    fi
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
bin/QaxScan
share/bash-completion/completions/QaxCheck
share/bash-completion/completions/QaxInfo
share/bash-completion/completions/QaxScan
share/doc/qax-tools/changelog.gz
share/doc/qax-tools/copyright
share/man/man1/QaxCheck.1.gz
share/man/man1/QaxInfo.1.gz
share/man/man1/QaxScan.1.gz"
actual_files=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual_files != "$expected_files" ]]; then
    complain "installed files:"$'\n'"$actual_files"$'\n'"expected:"$'\n'"$expected_files"
fi

# Compressed as distributions ask: the best compression, no name and no time.
for page in QaxInfo.1 QaxCheck.1 QaxScan.1; do
    gzip -9n -c "$source_dir/man/$page" | cmp -s - "$root/share/man/man1/$page.gz" ||
        complain "$page.gz is not man/$page compressed with gzip -9n"
done
for program in QaxInfo QaxCheck QaxScan; do
    cmp -s "$root/share/bash-completion/completions/$program" "$source_dir/completion/qax-tools.bash" ||
        complain "completion for $program differs from completion/qax-tools.bash"
done
grep -q '^License: Expat$' "$root/share/doc/qax-tools/copyright" &&
    grep -qF 'Permission is hereby granted, free of charge' "$root/share/doc/qax-tools/copyright" ||
    complain "the copyright file does not hold the licence:"$'\n'"$(cat "$root/share/doc/qax-tools/copyright")"
gzip -dc "$root/share/doc/qax-tools/changelog.gz" | head -n 1 | grep -qxF "qax-tools ($PROJECT_VERSION) unstable; urgency=medium" ||
    complain "the changelog does not begin with version $PROJECT_VERSION:"$'\n'"$(gzip -dc "$root/share/doc/qax-tools/changelog.gz")"

# The portable trees run on any Linux: no program there asks for a dynamic loader.
if [[ ${STATIC_PROGRAMS:-0} == 1 && ( $mode == install || $mode == tgz ) ]]; then
    for program in QaxInfo QaxCheck QaxScan; do
        ! readelf --program-headers "$root/bin/$program" | grep -q INTERP ||
            complain "$mode: $program is linked dynamically"
    done
fi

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
# QaxScan's summary goes to standard error; -q leaves only the result line.
compare QaxScan -q "$source_dir/examples/SAMPLE.QAX"
compare QaxScan --version
exit "$failed"
