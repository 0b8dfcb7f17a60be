# SPDX-License-Identifier: MIT
# What the Linux cross builds share; each toolchain file names its target first:
#   QAX_CROSS_TRIPLE    the GNU triple of Debian's cross compiler, such as aarch64-linux-gnu
#   QAX_CROSS_EMULATOR  the qemu-user program that runs the target's programs here
# and the architectures its packages carry (CPACK_DEBIAN_PACKAGE_ARCHITECTURE and
# CPACK_RPM_PACKAGE_ARCHITECTURE).
# Debian's cross compilers (g++-<triple>) keep the target's C library and headers
# under /usr/<triple>, and qemu-user-static finds the target's dynamic loader there.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QAX_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QAX_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QAX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every target program this build runs (tests, and the test lists read at build time)
# runs under the emulator, with the target's shared libraries from the cross sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QAX_CROSS_EMULATOR} -L /usr/${QAX_CROSS_TRIPLE})

# dpkg-shlibdeps looks for the programs' shared libraries among this machine's; the
# target's are in the cross sysroot.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${QAX_CROSS_TRIPLE}/lib)
