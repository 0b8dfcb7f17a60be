// SPDX-License-Identifier: MIT
#include "platform.h"
#include "qaxcheck_program.h"

// The test build that shows the streamed path alone is this entry compiled with
// QAX_STREAMED_READING_ONLY; the program itself maps what it can.
#ifdef QAX_STREAMED_READING_ONLY
constexpr AllowedPaths ALLOWED_PATHS = AllowedPaths::streamed_only;
#else
constexpr AllowedPaths ALLOWED_PATHS = AllowedPaths::mapped_where_possible;
#endif

int main(int argc, char** argv) {
    take_arguments_in_utf8(argc, argv);
    run_qaxcheck(argc, argv, ALLOWED_PATHS);
}
