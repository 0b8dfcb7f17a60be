// SPDX-License-Identifier: MIT
#include "qaxinfo_program.h"

// The test build that shows the streamed path alone is this entry compiled with
// QAX_STREAMED_READING_ONLY; the program itself maps what it can.
#ifdef QAX_STREAMED_READING_ONLY
constexpr ReadingPaths READING_PATHS = ReadingPaths::streamed_only;
#else
constexpr ReadingPaths READING_PATHS = ReadingPaths::mapped_where_possible;
#endif

int main(int argc, char** argv) { run_qaxinfo(argc, argv, READING_PATHS); }
