# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit ARM Linux with hardware floating point (Debian package
# g++-arm-linux-gnueabihf) and runs what it builds under qemu-arm-static (Debian
# package qemu-user-static). Here long and, without _FILE_OFFSET_BITS=64, off_t are 32 bits.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QAX_CROSS_TRIPLE arm-linux-gnueabihf)
set(QAX_CROSS_EMULATOR qemu-arm-static)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
set(CPACK_RPM_PACKAGE_ARCHITECTURE armv7hl)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
