// SPDX-License-Identifier: MIT
// Eight bytes a step through eight tables: the eight look-ups of a step do not
// depend on each other, so they overlap, where the byte-wise loop waits for each
// look-up before the next. Portable C++, for CPUs without carry-less multiplication;
// 8 tables of 512 bytes stay in the first-level cache.
#include "crc16_paths.h"
#include "crc16_table.h"

#include <array>

namespace {

using Table = std::array<std::uint16_t, 256>;

// Table k - 1, entry b: the CRC register, starting from 0, after the byte b followed by
// k zero bytes. With no zero byte after it, a byte is looked up in CRC16_TABLE itself.
constexpr std::array<Table, 7> BYTE_THEN_ZEROS = [] {
    std::array<Table, 7> tables{};
    const Table* before = &CRC16_TABLE;
    for (Table& table : tables) {
        for (unsigned b = 0; b < table.size(); ++b) {
            const unsigned previous = (*before)[b];
            table[b] = static_cast<std::uint16_t>((previous >> 8) ^ CRC16_TABLE[previous & 0xFFu]);
        }
        before = &table;
    }
    return tables;
}();

// The table for a byte that `zeros` more bytes of its step follow.
constexpr const Table& slice(std::size_t zeros) { return zeros == 0 ? CRC16_TABLE : BYTE_THEN_ZEROS[zeros - 1]; }

}  // namespace

// The CRC is linear: the register's two bytes enter with the first two data bytes,
// and each of the eight bytes then contributes its own slice, chosen by how many
// bytes follow it in the step.
std::uint16_t crc16_slicing(std::uint16_t crc, const unsigned char* bytes, std::size_t length) {
    unsigned value = crc;
    for (; length >= 8; bytes += 8, length -= 8) {
        value = slice(7)[(value ^ bytes[0]) & 0xFFu] ^ slice(6)[((value >> 8) ^ bytes[1]) & 0xFFu] ^
                slice(5)[bytes[2]] ^ slice(4)[bytes[3]] ^ slice(3)[bytes[4]] ^ slice(2)[bytes[5]] ^ slice(1)[bytes[6]] ^
                slice(0)[bytes[7]];
    }
    return crc16_bytewise(static_cast<std::uint16_t>(value), bytes, length);
}
