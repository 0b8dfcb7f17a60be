// SPDX-License-Identifier: MIT
#include "reference_check.h"

#include <cstdio>
#include <cstring>

namespace {

// Formats using one value ignore `second`. The text must stay below 128 characters, since snprintf
// returns the length of the whole text even when it cuts it.
std::string printed(const char* format, unsigned first, unsigned second = 0) {
    char text[128];
    const int length = std::snprintf(text, sizeof text, format, first, second);
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

// Bits are taken lowest first from a start value of 0, with no final inversion, so the single byte
// 0x01 gives 0xC0C1 and an empty range gives 0.
std::uint16_t reference_crc16(const unsigned char* bytes, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        value ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1u) != 0 ? (value >> 1) ^ 0xA001u : value >> 1;
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t big_endian_16(const unsigned char* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); }

std::uint32_t big_endian_32(const unsigned char* bytes) {
    return std::uint32_t{big_endian_16(bytes)} << 16 | big_endian_16(bytes + 2);
}

bool is_banner(const std::string& text, const std::string& program_name) {
    const std::string version_line = "\n" + program_name + ":  Version 1.03\n";
    // At least three characters must follow the version line, which also keeps `rest.size() - 2`
    // below from wrapping.
    if (text.compare(0, version_line.size(), version_line) != 0 || text.size() < version_line.size() + 3) {
        return false;
    }
    const std::string rest = text.substr(version_line.size());
    // The first newline has to be the last character but one, so the notice is a single line that
    // is not empty and nothing follows the empty line.
    return rest.find('\n') == rest.size() - 2 && rest[rest.size() - 1] == '\n';
}

FrontHalf reference_front_half(const unsigned char* data, std::size_t size) {
    const FrontHalf not_found{12, " Can't find Info Header. Invalid QAX Archive.\n\n", 0};
    // The magic counts in 4-byte groups from the start, at offsets 0 to 4088.
    std::size_t magic = 0;
    for (;; magic += 4) {
        // The size test comes before the comparison, so memcmp stays inside the file, even one
        // shorter than 4 bytes. A magic at an offset such as 2 is passed over.
        if (magic > 4088 || magic + 4 > size) {
            return not_found;
        }
        if (std::memcmp(data + magic, "QAX!", 4) == 0) {
            break;
        }
    }
    const std::size_t header = magic + 4;
    // The magic ended within the file, so the subtraction can't wrap. The 52 bytes are 50 under
    // the CRC and 2 that store it.
    if (size - header < 52) {
        return not_found;
    }
    const unsigned stored = big_endian_16(data + header + 50);
    const unsigned computed = reference_crc16(data + header, 50);
    if (stored != computed) {
        return {13, printed(" Info Header CRC Error.  O:%04X  N:%04X.\n\n", stored, computed), 0};
    }
    return {0, "", header + 52};
}

ExpectedCheck reference_qaxcheck(const unsigned char* data, std::size_t size, const std::string& name) {
    const FrontHalf front = reference_front_half(data, size);
    if (front.status != 0) {
        return {front.status, front.message};
    }
    ExpectedCheck expected{0, ""};
    std::size_t at = front.first_track;
    // `at` never passes `size` here, because each step is checked against the bytes left. A tail
    // shorter than 20 bytes ends the walk without an error, so a file with no records at all also
    // gets the OK line.
    while (size - at >= 20) {
        const unsigned char* header = data + at;
        const unsigned id = big_endian_16(header);
        if (id != 0x5452) {
            expected.output += printed(" Header Identification Error.  ID:%04X.\n\n", id);
            expected.status = 15;
            return expected;
        }
        // The order of the checks decides the status when several would fail. The header CRC
        // covers bytes 0 to 17, the length and the stored data CRC among them, so both are used
        // only after it matches.
        const unsigned stored_header_crc = big_endian_16(header + 18);
        const unsigned header_crc = reference_crc16(header, 18);
        if (stored_header_crc != header_crc) {
            expected.output += printed(" Header CRC Error.  O:%04X  N:%04X.\n\n", stored_header_crc, header_crc);
            expected.status = 16;
            return expected;
        }
        const std::size_t packed_length = big_endian_16(header + 6);
        // A length of 0 counts as a short read. The loop condition left at least 20 bytes, so the
        // subtraction can't wrap.
        if (packed_length == 0 || size - at - 20 < packed_length) {
            expected.output += " File IO error. Short Read\n\n";
            expected.status = 17;
            return expected;
        }
        const unsigned stored_data_crc = big_endian_16(header + 16);
        const unsigned data_crc = reference_crc16(header + 20, packed_length);
        if (stored_data_crc != data_crc) {
            expected.output += printed(" Data CRC Error.  O:%04X  N:%04X\n\n", stored_data_crc, data_crc);
            expected.status = 18;
            return expected;
        }
        const auto track_number = static_cast<std::int16_t>(big_endian_16(header + 2));
        char progress[64];
        std::snprintf(progress, sizeof progress, " ... %02d\r", int{track_number});
        // Added only once the data CRC matches, so the carriage returns in the output count the
        // passed tracks, and a failure message follows the last of them.
        expected.output += " Testing file " + name + progress;
        at += 20 + packed_length;
    }
    expected.output += " File " + name + " is OK!" + std::string(33, ' ') + "\n\n";
    return expected;
}

// Unlike reference_qaxcheck, this walk checks no CRC and accepts a length of 0 or one past the end
// of the file, so damaged records still get their rows.
std::string reference_track_rows(const unsigned char* data, std::size_t size, std::size_t first_track) {
    static const char* const compression_names[] = {"NOCOMP", "SIMPLE", "QUICK", "MEDIUM", "DEEP", "TEST"};
    std::string rows;
    std::size_t at = first_track;
    // A skip past the end of the file leaves `at` beyond `size`: the next read fails.
    while (at <= size && size - at >= 20 && big_endian_16(data + at) == 0x5452) {
        const unsigned char* header = data + at;
        const unsigned packed_length = big_endian_16(header + 6);
        const unsigned mode = header[13];
        char name[16];
        if (mode < 6) {
            std::snprintf(name, sizeof name, "%s", compression_names[mode]);
        } else {
            std::snprintf(name, sizeof name, "?%u", mode);
        }
        char row[128];
        // Numbers and lengths print as signed 16-bit values, while the step below uses the
        // unsigned length: 0x8000 shows as -32768 yet moves on by 20 + 32768 bytes.
        std::snprintf(
            row, sizeof row, "  %2d     %5d    %5d   %6s  %04X  %04X  %04X\n",
            int{static_cast<std::int16_t>(big_endian_16(header + 2))}, int{static_cast<std::int16_t>(packed_length)},
            int{static_cast<std::int16_t>(big_endian_16(header + 10))}, name, unsigned{big_endian_16(header + 14)},
            unsigned{big_endian_16(header + 18)}, unsigned{big_endian_16(header + 16)});
        rows += row;
        at += 20 + std::size_t{packed_length};
    }
    return rows;
}
