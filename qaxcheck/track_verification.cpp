// SPDX-License-Identifier: MIT
#include "track_verification.h"

#include <charconv>

#include "archive_layout.h"
#include "crc16.h"
#include "exit_status.h"
#include "program_output.h"

namespace {

// Holds the largest packed data a track header can announce (Plength is 16 bits),
// so every track is read whole with one read; reused for every track.
constexpr std::size_t PACKED_BUFFER_SIZE = 65535;
unsigned char packed_buffer[PACKED_BUFFER_SIZE];

[[noreturn]] void fail_short_read() { fail(ExitStatus::short_read, " File IO error. Short Read\n\n"); }

// " Testing file %s ... %02d\r" for every track: the text up to the number is laid
// out once, so each line costs a few stores and one write to standard output (one
// system call on a terminal) instead of a format parsed anew for every track.
struct ProgressLine {
    std::string text;
    std::size_t number_at;
};

ProgressLine make_progress_line(const std::string& archive_name) {
    ProgressLine line{" Testing file " + archive_name + " ... ", 0};
    line.number_at = line.text.size();
    // Room for the longest number, "-32768", and the carriage return.
    line.text.reserve(line.number_at + 7);
    return line;
}

void print_progress(ProgressLine& line, std::int16_t track_number) {
    char number[8];
    char* end = number;
    // %02d: at least two digits, the sign counting toward the width, so 5 is 05 and -5 is -5.
    if (track_number >= 0 && track_number < 10) {
        *end++ = '0';
    }
    end = std::to_chars(end, number + sizeof number, track_number).ptr;
    *end++ = '\r';
    line.text.resize(line.number_at);
    line.text.append(number, end);
    write_output(line.text.data(), line.text.size());
}

}  // namespace

void verify_tracks(std::FILE* stream, const std::string& archive_name) {
    ProgressLine progress = make_progress_line(archive_name);
    unsigned char raw[TRACK_HEADER_SIZE];
    for (;;) {
        if (std::fread(raw, 1, TRACK_HEADER_SIZE, stream) != TRACK_HEADER_SIZE) {
            // The end of the file (with or without a partial header) ends the walk;
            // a failing read must never pass for it, whether the C library flags it
            // as an error or leaves both flags clear.
            if (std::ferror(stream) != 0 || std::feof(stream) == 0) {
                fail_short_read();
            }
            break;
        }
        const TrackHeader track = decode_track_header(raw);
        if (track.track_id != TRACK_ID) {
            fail(ExitStatus::track_id_error, " Header Identification Error.  ID:%04X.\n\n", unsigned{track.track_id});
        }
        const std::uint16_t header_crc = crc16(raw, TRACK_HEADER_CRC_SPAN);
        if (header_crc != track.HCRC) {
            fail(ExitStatus::track_header_crc_error, " Header CRC Error.  O:%04X  N:%04X.\n\n", unsigned{track.HCRC},
                 unsigned{header_crc});
        }
        // A track without packed data counts as cut short, as archives have always been judged.
        if (track.Plength == 0 || std::fread(packed_buffer, 1, track.Plength, stream) != track.Plength) {
            fail_short_read();
        }
        const std::uint16_t data_crc = crc16(packed_buffer, track.Plength);
        if (data_crc != track.DCRC) {
            fail(ExitStatus::data_crc_error, " Data CRC Error.  O:%04X  N:%04X\n\n", unsigned{track.DCRC},
                 unsigned{data_crc});
        }
        print_progress(progress, track.track_number);
    }
    print_output(" File %s is OK!                                 \n\n", archive_name.c_str());
    std::fclose(stream);
    finish(ExitStatus::ok);
}
