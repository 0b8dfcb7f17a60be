// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Byte layout of a QAX archive: leading bytes, the magic, the information header,
// then track records (a track header followed by its packed data) to the end of
// the file. Every number of two or four bytes is stored big-endian.

// The four bytes that precede the information header.
inline constexpr unsigned char ARCHIVE_MAGIC[4] = {'Q', 'A', 'X', '!'};
inline constexpr std::size_t MAGIC_SIZE = sizeof ARCHIVE_MAGIC;
// The magic is searched in 4-byte steps and counts only at an offset of at most 4088.
inline constexpr std::size_t LAST_MAGIC_OFFSET = 4088;

inline constexpr std::size_t INFO_HEADER_SIZE = 52;
// The information header's CRC covers its bytes 0 to 49, all but the CRC itself.
inline constexpr std::size_t INFO_HEADER_CRC_SPAN = 50;

inline constexpr std::size_t TRACK_HEADER_SIZE = 20;
// A track header's CRC covers its bytes 0 to 17: everything before HCRC, DCRC included.
inline constexpr std::size_t TRACK_HEADER_CRC_SPAN = 18;
// The bytes "TR" that open every track header.
inline constexpr std::uint16_t TRACK_ID = 0x5452;
// What tells one disk's track from another's: a track header's number, Ulength and
// USUM, each as its two bytes are stored.
inline constexpr std::size_t TRACK_SUMMARY_BYTES = 6;

// Flag bits of `general_info` that carry a meaning; the other 28 bits are ignored.
inline constexpr std::uint32_t FLAG_NOZERO = 1;
inline constexpr std::uint32_t FLAG_ENCRYPTED = 2;
inline constexpr std::uint32_t FLAG_OPTIMIZED = 4;
inline constexpr std::uint32_t FLAG_BANNER = 8;

// The 52-byte information header, decoded to host order, fields in file order.
struct InfoHeader {
    std::uint32_t info_reserved0;
    std::uint32_t general_info;
    std::int32_t creation_time;  // seconds since 1970-01-01 00:00:00 UTC
    std::int16_t lowtrack;
    std::int16_t hightrack;
    std::int32_t packed_bytes;
    std::int32_t unpacked_bytes;
    std::uint32_t creator_serial;  // bitwise complement of the serial; 0 means none
    std::uint16_t cpu_type;
    std::uint16_t coprocessor_type;
    std::uint16_t machine_type;
    std::uint16_t info_reserved34;
    std::int16_t cpu_speed;  // hundredths of a MHz; 0 means not recorded
    std::int32_t create_seconds;
    std::int16_t creator_version;  // version times 100
    std::int16_t needed_version;   // version times 100
    std::uint16_t disk_type;
    std::uint16_t compression_mode;
    std::uint16_t info_crc;  // CRC of the header's bytes 0 to 49 as stored
};

// The 20-byte track header, decoded to host order, fields in file order.
struct TrackHeader {
    std::uint16_t track_id;  // TRACK_ID in every real track header
    std::int16_t track_number;
    std::uint16_t track_reserved4;
    std::uint16_t Plength;  // packed data bytes that follow the header
    std::uint16_t track_reserved8;
    std::uint16_t Ulength;  // bytes of the track once unpacked
    std::uint8_t track_flags;
    std::uint8_t Cmode;  // compression mode of this track
    std::uint16_t USUM;  // checksum of the unpacked data, never verified
    std::uint16_t DCRC;  // CRC of the Plength packed data bytes
    std::uint16_t HCRC;  // CRC of the header's bytes 0 to 17 as stored
};

// Decodes the INFO_HEADER_SIZE raw bytes at `raw`; the raw bytes are left as they are.
InfoHeader decode_info_header(const unsigned char* raw);

// Decodes the TRACK_HEADER_SIZE raw bytes at `raw`; the raw bytes are left as they are.
TrackHeader decode_track_header(const unsigned char* raw);

// Writes the TRACK_SUMMARY_BYTES of the track header whose raw bytes are at `raw` at `out`.
inline void put_track_summary(unsigned char* out, const unsigned char* raw) {
    // Gathered first and written at once, so that the bytes written are not taken
    // for ones the caller's own fields may share.
    const unsigned char summary[TRACK_SUMMARY_BYTES] = {raw[2], raw[3], raw[10], raw[11], raw[14], raw[15]};
    std::memcpy(out, summary, sizeof summary);
}
