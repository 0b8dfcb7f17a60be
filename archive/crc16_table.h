// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "crc16_paths.h"

// Entry i is the CRC register after eight reflected shift steps starting from i: the
// change one byte makes to the register. Built at compile time, once for the whole
// program, for the byte-wise and the slicing paths.
inline constexpr std::array<std::uint16_t, 256> CRC16_TABLE = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        unsigned value = i;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1u) != 0 ? (value >> 1) ^ CRC16_REFLECTED_POLYNOMIAL : value >> 1;
        }
        table[i] = static_cast<std::uint16_t>(value);
    }
    return table;
}();
