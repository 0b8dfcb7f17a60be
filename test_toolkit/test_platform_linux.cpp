// SPDX-License-Identifier: MIT
#include "test_platform.h"

#include <fcntl.h>
#include <unistd.h>

bool make_pipe(int (&ends)[2]) { return pipe2(ends, O_CLOEXEC) == 0; }

const char* always_full_device() { return "/dev/full"; }

// Linux counts it in KiB.
std::uint64_t resident_bytes(long maximum_resident_set_size) {
    return static_cast<std::uint64_t>(maximum_resident_set_size) * 1024;
}
