// SPDX-License-Identifier: MIT
// The command line of the tools that write sample, fuzz and benchmark files.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

// Prints the usage to standard error and ends the process with 2.
[[noreturn]] inline void fail_with_usage(const char* usage) {
    std::fputs(usage, stderr);
    std::exit(2);
}

// Returns only for a call with exactly `argument_count` arguments, none of which
// begins with '-'. "--help" or "-h" alone prints the usage to standard output and
// ends with 0; any other call prints it to standard error and ends with 2. A name
// that begins with '-' is taken for a mistyped option, never for a file to write.
inline void check_tool_arguments(int argc, char** argv, int argument_count, const char* usage) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    if (argc != argument_count + 1) {
        fail_with_usage(usage);
    }
    for (int index = 1; index < argc; ++index) {
        if (argv[index][0] == '-') {
            fail_with_usage(usage);
        }
    }
}

// The count in `text`, decimal digits alone from `minimum` to `maximum`; anything
// else (a sign, a blank, no digit, out of range) fails with the usage, since " -1"
// read as a huge count would write until the disk is full.
inline std::uint64_t count_argument(const char* text, std::uint64_t minimum, std::uint64_t maximum, const char* usage) {
    const char* const end = text + std::strlen(text);
    std::uint64_t count = 0;
    // For an unsigned count from_chars takes digits only: no sign, no blank.
    const auto [stop, error] = std::from_chars(text, end, count);
    if (error != std::errc{} || stop != end || count < minimum || count > maximum) {
        fail_with_usage(usage);
    }
    return count;
}
