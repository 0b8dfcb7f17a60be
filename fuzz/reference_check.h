// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The fuzz harnesses' own reading of an archive, written apart from the programs'
// code (bit-by-bit CRC, byte offsets counted here), so that a harness can tell
// whether a program's verdict is true rather than merely consistent with itself.

// CRC-16/ARC computed one bit at a time, without a table.
std::uint16_t reference_crc16(const unsigned char* bytes, std::size_t length);

// The big-endian 16-bit value at `bytes`.
std::uint16_t big_endian_16(const unsigned char* bytes);

// The big-endian 32-bit value at `bytes`.
std::uint32_t big_endian_32(const unsigned char* bytes);

// Whether `text` is the banner of `program_name`: its version line, one line of
// copyright notice and the empty line after it.
bool is_banner(const std::string& text, const std::string& program_name);

// What the front half that both programs share makes of a file.
struct FrontHalf {
    int status;               // 0 when the information header is found and intact, else 12 or 13
    std::string message;      // the failure message for 12 and 13, empty otherwise
    std::size_t first_track;  // offset of the first track record, when status is 0
};

// The magic search, the completeness of the information header and its CRC.
FrontHalf reference_front_half(const unsigned char* data, std::size_t size);

// Everything QaxCheck must print after its banner for the file, and its status.
struct ExpectedCheck {
    int status;
    std::string output;
};

// Walks the file as QaxCheck must: every track identifier, header CRC, Plength above
// 0, completeness of the packed data and data CRC, with the progress lines.
// `name` is the completed archive name shown in the progress and OK lines.
ExpectedCheck reference_qaxcheck(const unsigned char* data, std::size_t size, const std::string& name);

// What QaxInfo's track listing must hold for the file whose first track record is
// at `first_track`: one row per record up to the end of the file or the first
// header without the identifier, passing over each track's Plength bytes.
std::string reference_track_rows(const unsigned char* data, std::size_t size, std::size_t first_track);
