# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit ARM Linux (Debian package g++-aarch64-linux-gnu) and runs
# what it builds under qemu-aarch64-static (Debian package qemu-user-static). The
# build runs on any 64-bit ARM CPU; qemu's CPU has the cryptographic extension, so
# there crc16 folds with its 64-bit carry-less multiply, as on a CPU that has it.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QAX_CROSS_TRIPLE aarch64-linux-gnu)
set(QAX_CROSS_EMULATOR qemu-aarch64-static)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
