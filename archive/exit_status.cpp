// SPDX-License-Identifier: MIT
#include "exit_status.h"

#include <cstdarg>
#include <cstdlib>

#include "program_output.h"

void fail(ExitStatus status, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    print_output_list(format, arguments);
    va_end(arguments);
    finish(status);
}

void finish(ExitStatus status) {
    const bool written = flush_output();
    if (status == ExitStatus::ok && !written) {
        status = ExitStatus::output_failed;
    }
    std::exit(static_cast<int>(status));
}
