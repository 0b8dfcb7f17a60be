// SPDX-License-Identifier: MIT
// One table look-up per byte: the reference every faster path must match, and the
// tail those paths finish with. A 256-entry table keeps the loop short and
// independent of the platform.
#include "crc16_paths.h"

#include <array>

namespace {

// Entry i is the CRC register after eight reflected shift steps starting from i.
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1u) != 0 ? (value >> 1) ^ CRC16_REFLECTED_POLYNOMIAL : value >> 1;
        }
        table[i] = static_cast<std::uint16_t>(value);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> CRC16_TABLE = make_crc16_table();

}  // namespace

std::uint16_t crc16_bytewise(std::uint16_t crc, const unsigned char* bytes, std::size_t length) {
    unsigned value = crc;
    for (std::size_t i = 0; i < length; ++i) {
        value = (value >> 8) ^ CRC16_TABLE[(value ^ bytes[i]) & 0xFFu];
    }
    return static_cast<std::uint16_t>(value);
}
