// SPDX-License-Identifier: MIT
#include "archive_layout.h"

namespace {

// Reads big-endian fields one after another, so each decoder reads like the
// layout table and no offset is written twice.
struct BigEndianCursor {
    // The first byte not yet read. No end is kept, so the caller must supply the whole header.
    const unsigned char* next;

    std::uint8_t u8() { return *next++; }

    std::uint16_t u16() {
        // The first byte is the high one: 0x54 then 0x52 gives 0x5452, which is TRACK_ID.
        const auto value = static_cast<std::uint16_t>((next[0] << 8) | next[1]);
        next += 2;
        return value;
    }

    std::uint32_t u32() {
        // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as an
        // int would reach the sign bit.
        const std::uint32_t value = (std::uint32_t{next[0]} << 24) | (std::uint32_t{next[1]} << 16) |
                                    (std::uint32_t{next[2]} << 8) | std::uint32_t{next[3]};
        next += 4;
        return value;
    }

    // Keeps the bits and changes only their reading: 0xFFFF becomes -1.
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
};

}  // namespace

InfoHeader decode_info_header(const unsigned char* raw) {
    BigEndianCursor in{raw};
    InfoHeader header{};
    header.info_reserved0 = in.u32();
    header.general_info = in.u32();
    header.creation_time = in.i32();
    header.lowtrack = in.i16();
    header.hightrack = in.i16();
    header.packed_bytes = in.i32();
    header.unpacked_bytes = in.i32();
    header.creator_serial = in.u32();
    header.cpu_type = in.u16();
    header.coprocessor_type = in.u16();
    header.machine_type = in.u16();
    header.info_reserved34 = in.u16();
    header.cpu_speed = in.i16();
    // Starts at byte 38, not a multiple of four; reading byte by byte makes alignment irrelevant.
    header.create_seconds = in.i32();
    header.creator_version = in.i16();
    header.needed_version = in.i16();
    header.disk_type = in.u16();
    header.compression_mode = in.u16();
    // Bytes 50 and 51, right after INFO_HEADER_CRC_SPAN.
    header.info_crc = in.u16();
    return header;
}

TrackHeader decode_track_header(const unsigned char* raw) {
    BigEndianCursor in{raw};
    TrackHeader header{};
    // These reads must stay in stored order; put_track_summary takes the number, Ulength and USUM
    // from raw offsets 2, 10 and 14 on its own.
    header.track_id = in.u16();
    header.track_number = in.i16();
    header.track_reserved4 = in.u16();
    header.Plength = in.u16();
    header.track_reserved8 = in.u16();
    header.Ulength = in.u16();
    header.track_flags = in.u8();
    header.Cmode = in.u8();
    header.USUM = in.u16();
    header.DCRC = in.u16();
    header.HCRC = in.u16();
    return header;
}
