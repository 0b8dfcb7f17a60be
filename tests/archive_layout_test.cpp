// SPDX-License-Identifier: MIT
#include "archive_layout.h"

#include <gtest/gtest.h>

#include "archive_builder.h"
#include "crc16.h"

namespace {

// Checks that the info and track header decoders take each field big-endian from its own offset.
// Two tests fill the raw header with rising byte values and compare field by field; the others
// cover an all-zero info header, decoded and encoded again, and the order of the two identifier
// bytes.
TEST(DecodeInfoHeader, ReadsEveryFieldBigEndianInFileOrder) {
    // Each field holds a value whose bytes tell its offset, so a field read from the
    // wrong place or in the wrong byte order shows.
    Bytes raw(INFO_HEADER_SIZE);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Offset 8 holds 0x88, so creation_time, four bytes from there, must be 0x88898A8B.
        // Starting at 0x80 sets the top bit of each field, so the signed ones come out negative.
        raw[i] = static_cast<unsigned char>(0x80 + i);
    }
    const InfoHeader info = decode_info_header(raw.data());
    EXPECT_EQ(info.info_reserved0, 0x80818283u);
    EXPECT_EQ(info.general_info, 0x84858687u);
    EXPECT_EQ(info.creation_time, static_cast<std::int32_t>(0x88898A8Bu));
    // The cast is needed: 0x8C8D alone is the int 35981, while the signed 16-bit field holds
    // -29555.
    EXPECT_EQ(info.lowtrack, static_cast<std::int16_t>(0x8C8D));
    EXPECT_EQ(info.hightrack, static_cast<std::int16_t>(0x8E8F));
    EXPECT_EQ(info.packed_bytes, static_cast<std::int32_t>(0x90919293u));
    EXPECT_EQ(info.unpacked_bytes, static_cast<std::int32_t>(0x94959697u));
    EXPECT_EQ(info.creator_serial, 0x98999A9Bu);
    EXPECT_EQ(info.cpu_type, 0x9C9D);
    EXPECT_EQ(info.coprocessor_type, 0x9E9F);
    EXPECT_EQ(info.machine_type, 0xA0A1);
    EXPECT_EQ(info.info_reserved34, 0xA2A3);
    EXPECT_EQ(info.cpu_speed, static_cast<std::int16_t>(0xA4A5));
    EXPECT_EQ(info.create_seconds, static_cast<std::int32_t>(0xA6A7A8A9u));
    EXPECT_EQ(info.creator_version, static_cast<std::int16_t>(0xAAAB));
    EXPECT_EQ(info.needed_version, static_cast<std::int16_t>(0xACAD));
    EXPECT_EQ(info.disk_type, 0xAEAF);
    EXPECT_EQ(info.compression_mode, 0xB0B1);
    EXPECT_EQ(info.info_crc, 0xB2B3);
    EXPECT_EQ(raw[0], 0x80) << "the raw bytes stay as they are";
}

TEST(DecodeInfoHeader, AllZeroHeaderCarriesTheCrcOfItsZeroBytes) {
    const Bytes raw(INFO_HEADER_SIZE, 0);
    const InfoHeader info = decode_info_header(raw.data());
    EXPECT_EQ(encode_info_header(info), raw);
    // The decoded CRC comes from two zero bytes, so this holds only if crc16 over a span of zeros
    // is 0 as well.
    EXPECT_EQ(info.info_crc, crc16(raw.data(), INFO_HEADER_CRC_SPAN));
}

TEST(DecodeTrackHeader, ReadsEveryFieldAndKeepsTheSingleBytes) {
    Bytes raw(TRACK_HEADER_SIZE);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // From 0xE0 the last field's bytes, at offsets 18 and 19, are 0xF2 and 0xF3, so no value
        // wraps past 0xFF.
        raw[i] = static_cast<unsigned char>(0xE0 + i);
    }
    const TrackHeader track = decode_track_header(raw.data());
    EXPECT_EQ(track.track_id, 0xE0E1);
    EXPECT_EQ(track.track_number, static_cast<std::int16_t>(0xE2E3));
    EXPECT_EQ(track.track_reserved4, 0xE4E5);
    EXPECT_EQ(track.Plength, 0xE6E7);
    EXPECT_EQ(track.track_reserved8, 0xE8E9);
    EXPECT_EQ(track.Ulength, 0xEAEB);
    // Flags and mode are one byte each, at offsets 12 and 13; swapping them or reading them as a
    // pair would show here.
    EXPECT_EQ(track.track_flags, 0xEC);
    EXPECT_EQ(track.Cmode, 0xED);
    EXPECT_EQ(track.USUM, 0xEEEF);
    // The data CRC lies before the header CRC, at offsets 16 and 18.
    EXPECT_EQ(track.DCRC, 0xF0F1);
    EXPECT_EQ(track.HCRC, 0xF2F3);
}

TEST(DecodeTrackHeader, OnlyTheBytesTRInThatOrderAreTheIdentifier) {
    Bytes raw(TRACK_HEADER_SIZE, 0);
    raw[0] = 'T';
    raw[1] = 'R';
    EXPECT_EQ(decode_track_header(raw.data()).track_id, TRACK_ID);
    raw[0] = 'R';
    raw[1] = 'T';
    // 'R' is 0x52 and 'T' is 0x54, so the swapped pair reads 0x5254, where the identifier is
    // 0x5452.
    EXPECT_EQ(decode_track_header(raw.data()).track_id, 0x5254);
}

}  // namespace
