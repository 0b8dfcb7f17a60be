// SPDX-License-Identifier: MIT
// The two header decoders and crc16 over arbitrary bytes. Each decoder gets a copy
// of exactly its header's size, so that a read past the header is caught; every
// field must be the big-endian value at its offset. crc16 and each of its paths
// must agree with a bit-by-bit reference from whichever byte the range starts, and
// the data followed by its CRC, low byte first, must sum to 0.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive_layout.h"
#include "crc16.h"
#include "crc16_paths.h"
#include "expectation.h"
#include "reference_check.h"

namespace {

// The longest range crc16 is asked to sum: the largest Plength.
constexpr std::size_t LONGEST_CRC_RANGE = 65535;

std::unique_ptr<unsigned char[]> exact_copy(const std::uint8_t* data, std::size_t size) {
    auto copy = std::make_unique<unsigned char[]>(size);
    for (std::size_t i = 0; i < size; ++i) {
        copy[i] = data[i];
    }
    return copy;
}

void check_info_header(const std::uint8_t* data) {
    const auto raw = exact_copy(data, INFO_HEADER_SIZE);
    const InfoHeader info = decode_info_header(raw.get());
    const unsigned char* b = raw.get();
    expect(info.info_reserved0 == big_endian_32(b + 0), "info_reserved0");
    expect(info.general_info == big_endian_32(b + 4), "general_info");
    expect(info.creation_time == static_cast<std::int32_t>(big_endian_32(b + 8)), "creation_time");
    expect(info.lowtrack == static_cast<std::int16_t>(big_endian_16(b + 12)), "lowtrack");
    expect(info.hightrack == static_cast<std::int16_t>(big_endian_16(b + 14)), "hightrack");
    expect(info.packed_bytes == static_cast<std::int32_t>(big_endian_32(b + 16)), "packed_bytes");
    expect(info.unpacked_bytes == static_cast<std::int32_t>(big_endian_32(b + 20)), "unpacked_bytes");
    expect(info.creator_serial == big_endian_32(b + 24), "creator_serial");
    expect(info.cpu_type == big_endian_16(b + 28), "cpu_type");
    expect(info.coprocessor_type == big_endian_16(b + 30), "coprocessor_type");
    expect(info.machine_type == big_endian_16(b + 32), "machine_type");
    expect(info.info_reserved34 == big_endian_16(b + 34), "info_reserved34");
    expect(info.cpu_speed == static_cast<std::int16_t>(big_endian_16(b + 36)), "cpu_speed");
    expect(info.create_seconds == static_cast<std::int32_t>(big_endian_32(b + 38)), "create_seconds");
    expect(info.creator_version == static_cast<std::int16_t>(big_endian_16(b + 42)), "creator_version");
    expect(info.needed_version == static_cast<std::int16_t>(big_endian_16(b + 44)), "needed_version");
    expect(info.disk_type == big_endian_16(b + 46), "disk_type");
    expect(info.compression_mode == big_endian_16(b + 48), "compression_mode");
    expect(info.info_crc == big_endian_16(b + 50), "info_crc");
    for (std::size_t i = 0; i < INFO_HEADER_SIZE; ++i) {
        expect(raw[i] == data[i], "the information header's raw bytes were changed");
    }
}

void check_track_header(const std::uint8_t* data) {
    const auto raw = exact_copy(data, TRACK_HEADER_SIZE);
    const TrackHeader track = decode_track_header(raw.get());
    const unsigned char* b = raw.get();
    expect(track.track_id == big_endian_16(b + 0), "track_id");
    expect(track.track_number == static_cast<std::int16_t>(big_endian_16(b + 2)), "track_number");
    expect(track.track_reserved4 == big_endian_16(b + 4), "track_reserved4");
    expect(track.Plength == big_endian_16(b + 6), "Plength");
    expect(track.track_reserved8 == big_endian_16(b + 8), "track_reserved8");
    expect(track.Ulength == big_endian_16(b + 10), "Ulength");
    expect(track.track_flags == b[12], "track_flags");
    expect(track.Cmode == b[13], "Cmode");
    expect(track.USUM == big_endian_16(b + 14), "USUM");
    expect(track.DCRC == big_endian_16(b + 16), "DCRC");
    expect(track.HCRC == big_endian_16(b + 18), "HCRC");
    for (std::size_t i = 0; i < TRACK_HEADER_SIZE; ++i) {
        expect(raw[i] == data[i], "the track header's raw bytes were changed");
    }
}

void check_crc16(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = size < LONGEST_CRC_RANGE ? size : LONGEST_CRC_RANGE;
    // Two bytes of room for the CRC itself, written after the data.
    auto bytes = std::make_unique<unsigned char[]>(length + 2);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = data[i];
    }
    // Every way of computing the checksum that this CPU runs, from each of the first
    // eight bytes: the fast paths take the range in steps of 8, 16, 32 or 64 bytes from
    // wherever it starts and the bytes left over one at a time, so each start puts
    // other addresses under the steps and leaves another number of bytes over.
    const Crc16Path paths[] = {crc16_slicing, crc16_folding_path(), crc16_wide_folding_path(),
                               crc16_512bit_folding_path()};
    for (std::size_t start = 0; start < 8 && start <= length; ++start) {
        const std::uint16_t expected = reference_crc16(bytes.get() + start, length - start);
        expect(crc16(bytes.get() + start, length - start) == expected, "crc16 differs from the bit-by-bit reference");
        for (const Crc16Path path : paths) {
            if (path != nullptr) {
                expect(path(0, bytes.get() + start, length - start) == expected,
                       "a checksum path differs from the bit-by-bit reference");
            }
        }
        expect(crc16_bytewise(0, bytes.get() + start, length - start) == expected,
               "the byte-wise loop differs from the bit-by-bit reference");
    }
    const std::uint16_t crc = crc16(bytes.get(), length);
    bytes[length] = static_cast<unsigned char>(crc & 0xFF);
    bytes[length + 1] = static_cast<unsigned char>(crc >> 8);
    expect(crc16(bytes.get(), length + 2) == 0, "the data followed by its CRC does not sum to 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= INFO_HEADER_SIZE) {
        check_info_header(data);
    }
    if (size >= TRACK_HEADER_SIZE) {
        check_track_header(data);
    }
    check_crc16(data, size);
    return 0;
}
