// SPDX-License-Identifier: MIT
#pragma once

// The statuses an archive's verdict is given in, which are the exit statuses of both
// programs too (program_frame/ ends a run with them); scripts rely on every one.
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
