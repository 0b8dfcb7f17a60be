// SPDX-License-Identifier: MIT
#include "exit_status.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fail(ExitStatus status, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    finish(status);
}

void finish(ExitStatus status) {
    std::fflush(stdout);
    std::exit(static_cast<int>(status));
}
