// SPDX-License-Identifier: MIT
#include "test_platform.h"

#include <fcntl.h>
#include <unistd.h>

// Gives tests Linux's close-on-exec pipe and its always-full device.
bool make_pipe(int (&ends)[2]) { return pipe2(ends, O_CLOEXEC) == 0; }

const char* always_full_device() { return "/dev/full"; }
