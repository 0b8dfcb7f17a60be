// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "archive_layout.h"

// Both programs carry this version, shown as 1.03.
inline constexpr int PROGRAM_VERSION_MAJOR = 1;
inline constexpr int PROGRAM_VERSION_MINOR = 3;

// The extension added to an archive name that lacks it.
inline constexpr std::string_view ARCHIVE_EXTENSION = ".QAX";

// How a program goes on reading the track records; the archive stream is buffered
// to suit it from its first read on.
enum class TrackReading {
    // Every header and all packed data, front to back: large reads through a stream
    // buffer, so a track costs no system call of its own.
    whole_records,
    // Only the headers, moving past the packed data: no stream buffer, so a header
    // costs one read of its own bytes and moving on never pulls packed data in.
    headers_only,
};

// An archive opened and checked up to its first track record.
struct OpenArchive {
    std::FILE* stream;       // binary stream standing at the first track record
    std::string name;        // the completed archive name, as opened and shown
    InfoHeader info;         // decoded information header, its CRC verified
};

// The front half of both programs: sets up standard output, prints the banner of
// `program_name`, checks for exactly one argument (else prints the usage text and
// ends the process) and opens that archive for `reading`. Never returns a failure.
OpenArchive start_program(const char* program_name, TrackReading reading, int argc, char** argv);

// Returns `argument` with ".QAX" appended unless it already ends in ".QAX" in any
// ASCII case. The name is held whole, however long.
std::string complete_archive_name(std::string_view argument);

// Reads `stream` from its start in 4-byte groups up to offset LAST_MAGIC_OFFSET.
// Returns true with the stream right after the magic, or false when it is not found.
bool find_info_header(std::FILE* stream);

// Completes the name, opens the file buffered for `reading`, finds the magic, reads
// and decodes the information header and verifies its CRC. On any failure prints its
// message and ends the process with status 11, 12 or 13; a name too long for the
// memory left cannot be opened either, and its message shows `argument` as given.
OpenArchive open_archive(std::string_view argument, TrackReading reading);
