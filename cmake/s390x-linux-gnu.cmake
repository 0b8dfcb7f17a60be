# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit s390x Linux, a big-endian machine (Debian package
# g++-s390x-linux-gnu), and runs what it builds under qemu-s390x-static (Debian
# package qemu-user-static).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QAX_CROSS_TRIPLE s390x-linux-gnu)
set(QAX_CROSS_EMULATOR qemu-s390x-static)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
set(CPACK_RPM_PACKAGE_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
