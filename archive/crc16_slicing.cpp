// SPDX-License-Identifier: MIT
// Eight bytes a step through eight tables: the eight look-ups of a step do not
// depend on each other, so they overlap, where the byte-wise loop waits for each
// look-up before the next. Portable C++, for CPUs without carry-less multiplication;
// 8 tables of 512 bytes stay in the first-level cache.
#include "crc16_paths.h"

#include <array>

namespace {

using Slices = std::array<std::array<std::uint16_t, 256>, 8>;

// Slice k, entry b: the CRC register, starting from 0, after the byte b followed by
// k zero bytes. Slice 0 is the byte-wise table.
constexpr Slices make_slices() {
    Slices slices{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned value = b;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1u) != 0 ? (value >> 1) ^ CRC16_REFLECTED_POLYNOMIAL : value >> 1;
        }
        slices[0][b] = static_cast<std::uint16_t>(value);
    }
    for (std::size_t k = 1; k < slices.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned before = slices[k - 1][b];
            slices[k][b] = static_cast<std::uint16_t>((before >> 8) ^ slices[0][before & 0xFFu]);
        }
    }
    return slices;
}

constexpr Slices SLICES = make_slices();

}  // namespace

// The CRC is linear: the register's two bytes enter with the first two data bytes,
// and each of the eight bytes then contributes its own slice, chosen by how many
// bytes follow it in the step.
std::uint16_t crc16_slicing(const unsigned char* bytes, std::size_t length) {
    unsigned value = 0;
    for (; length >= 8; bytes += 8, length -= 8) {
        value = SLICES[7][(value ^ bytes[0]) & 0xFFu] ^ SLICES[6][((value >> 8) ^ bytes[1]) & 0xFFu] ^
                SLICES[5][bytes[2]] ^ SLICES[4][bytes[3]] ^ SLICES[3][bytes[4]] ^
                SLICES[2][bytes[5]] ^ SLICES[1][bytes[6]] ^ SLICES[0][bytes[7]];
    }
    return crc16_bytewise(static_cast<std::uint16_t>(value), bytes, length);
}
