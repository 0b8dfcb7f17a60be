// SPDX-License-Identifier: MIT
// One table look-up per byte: the reference every faster path must match, and the
// tail those paths finish with. A 256-entry table keeps the loop short and
// independent of the platform.
#include "crc16_paths.h"
#include "crc16_table.h"

std::uint16_t crc16_bytewise(std::uint16_t crc, const unsigned char* bytes, std::size_t length) {
    unsigned value = crc;
    for (std::size_t i = 0; i < length; ++i) {
        value = (value >> 8) ^ CRC16_TABLE[(value ^ bytes[i]) & 0xFFu];
    }
    return static_cast<std::uint16_t>(value);
}
