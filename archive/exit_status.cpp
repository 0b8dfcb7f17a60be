// SPDX-License-Identifier: MIT
#include "exit_status.h"

#include <cstdlib>

#include "program_output.h"

// Flushes the output before exiting; a failed flush turns ok into output_failed, while an earlier
// failure keeps its status.
void finish(ExitStatus status) {
    const bool written = flush_output();
    if (status == ExitStatus::ok && !written) {
        status = ExitStatus::output_failed;
    }
    std::exit(static_cast<int>(status));
}
