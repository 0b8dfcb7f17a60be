// SPDX-License-Identifier: MIT
#pragma once

// Exit statuses of both programs; scripts rely on every one of them.
enum class ExitStatus : int {
    ok = 0,
    cannot_open_archive = 11,
    info_header_not_found = 12,
    info_header_crc_error = 13,
    track_id_error = 15,
    track_header_crc_error = 16,
    short_read = 17,
    data_crc_error = 18,
};

#if defined(__GNUC__)
#define QAX_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#else
#define QAX_PRINTF_FORMAT(format_index, first_argument)
#endif

// Prints the printf-style message to standard output, writes out all pending
// output and ends the process with `status`.
[[noreturn]] void fail(ExitStatus status, const char* format, ...) QAX_PRINTF_FORMAT(2, 3);

// Writes out all pending output and ends the process with `status`.
[[noreturn]] void finish(ExitStatus status);
