// SPDX-License-Identifier: MIT
#include "test_platform.h"

#include <fcntl.h>
#include <io.h>

bool make_pipe(int (&ends)[2]) { return _pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) == 0; }

// NUL takes every byte.
const char* always_full_device() { return nullptr; }
