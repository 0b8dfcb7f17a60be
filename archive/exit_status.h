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
    // Standard output could not be written in full, in a run that would have ended with ok.
    output_failed = 19,
};

#if defined(__GNUC__)
#define QAX_PRINTF_FORMAT(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define QAX_PRINTF_FORMAT(format_index, first_argument)
#endif

// Writes out all pending output and ends the process with `status`, or with
// output_failed where `status` is ok but the output could not be written in full:
// a fault the archive shows matters more than the lost text.
[[noreturn]] void finish(ExitStatus status);
