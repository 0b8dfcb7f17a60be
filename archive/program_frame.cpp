// SPDX-License-Identifier: MIT
#include "program_frame.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "crc16.h"
#include "exit_status.h"
#include "program_output.h"

namespace {

constexpr const char* COPYRIGHT_LINE =
    "Copyright (c) 2026 the QAX Tools developers. Free to use, copy and share.";

// Read ahead for a walk over whole track records. 128 KiB, the read size of the
// system's own file tools, lets a gigabyte go by in some 8000 reads, where reading
// each header and each track's data by itself took over 100000 reads and 60% more
// time; a buffer this size stays in the processor's cache while its tracks are summed.
constexpr std::size_t ARCHIVE_BUFFER_SIZE = 128 * 1024;
char archive_buffer[ARCHIVE_BUFFER_SIZE];

void set_up_archive_stream(std::FILE* stream, TrackReading reading) {
    if (reading == TrackReading::whole_records) {
        std::setvbuf(stream, archive_buffer, _IOFBF, ARCHIVE_BUFFER_SIZE);
    } else {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool ends_with_extension(std::string_view name) {
    if (name.size() < ARCHIVE_EXTENSION.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - ARCHIVE_EXTENSION.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (ascii_upper(tail[i]) != ARCHIVE_EXTENSION[i]) {
            return false;
        }
    }
    return true;
}

// The usage text ends the process with the number of characters it printed, so that
// each program has a stable non-zero status for it; that status stands even when the
// text could not be written.
[[noreturn]] void exit_with_usage(const char* program_name) {
    char usage[64];
    const int length = std::snprintf(usage, sizeof usage, "Usage: %s file[.QAX]\n\n", program_name);
    write_output(usage, static_cast<std::size_t>(length));
    flush_output();
    std::exit(length);
}

// The open message for a name too long to be held in the memory left: it shows the
// argument as given, written as it lies, so that showing it needs no memory either.
[[noreturn]] void fail_to_hold_name(std::string_view argument) {
    constexpr std::string_view before = " Can't open input file ";
    constexpr std::string_view after = " .\n\n";
    write_output(before.data(), before.size());
    write_output(argument.data(), argument.size());
    write_output(after.data(), after.size());
    finish(ExitStatus::cannot_open_archive);
}

}  // namespace

OpenArchive start_program(const char* program_name, TrackReading reading, int argc, char** argv) {
    set_up_program_output();
    print_output("\n%s:  Version %01d.%02d\n", program_name, PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR);
    print_output("%s\n\n", COPYRIGHT_LINE);
    if (argc != 2) {
        exit_with_usage(program_name);
    }
    return open_archive(argv[1], reading);
}

std::string complete_archive_name(std::string_view argument) {
    std::string name(argument);
    if (!ends_with_extension(name)) {
        name += ARCHIVE_EXTENSION;
    }
    return name;
}

bool find_info_header(std::FILE* stream) {
    unsigned char group[MAGIC_SIZE];
    for (std::size_t offset = 0; offset <= LAST_MAGIC_OFFSET; offset += MAGIC_SIZE) {
        if (std::fread(group, 1, MAGIC_SIZE, stream) != MAGIC_SIZE) {
            return false;
        }
        if (std::memcmp(group, ARCHIVE_MAGIC, MAGIC_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

OpenArchive open_archive(std::string_view argument, TrackReading reading) {
    OpenArchive archive{nullptr, {}, InfoHeader{}};
    try {
        archive.name = complete_archive_name(argument);
    } catch (const std::bad_alloc&) {
        fail_to_hold_name(argument);
    }
    archive.stream = std::fopen(archive.name.c_str(), "rb");
    if (archive.stream == nullptr) {
        fail(ExitStatus::cannot_open_archive, " Can't open input file %s .\n\n", archive.name.c_str());
    }
    set_up_archive_stream(archive.stream, reading);
    // A header cut short by the end of the file is no header: zero-filling it would
    // let a file holding only the magic pass as an empty archive.
    unsigned char raw[INFO_HEADER_SIZE];
    if (!find_info_header(archive.stream) ||
        std::fread(raw, 1, INFO_HEADER_SIZE, archive.stream) != INFO_HEADER_SIZE) {
        fail(ExitStatus::info_header_not_found, " Can't find Info Header. Invalid QAX Archive.\n\n");
    }
    archive.info = decode_info_header(raw);
    const std::uint16_t computed = crc16(raw, INFO_HEADER_CRC_SPAN);
    if (computed != archive.info.info_crc) {
        fail(ExitStatus::info_header_crc_error, " Info Header CRC Error.  O:%04X  N:%04X.\n\n",
             unsigned{archive.info.info_crc}, unsigned{computed});
    }
    return archive;
}
