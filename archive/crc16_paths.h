// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The ways crc16 can be computed. Each continues a CRC register over more bytes and
// gives the value of the byte-wise table loop; crc16 is the fastest of them that this
// CPU runs and that proves right on it, applied from a register of 0.

// The polynomial x^16 + x^15 + x^2 + 1 in reflected form (bit i holds x^(15-i)),
// as CRC-16/ARC defines it.
inline constexpr std::uint16_t CRC16_REFLECTED_POLYNOMIAL = 0xA001;

// The CRC-16/ARC check value: the CRC of the nine bytes "123456789".
inline constexpr std::uint16_t CRC16_CHECK_VALUE = 0xBB3D;

// Continues the CRC register `crc` over `length` bytes and returns the new register.
using Crc16Path = std::uint16_t (*)(std::uint16_t crc, const unsigned char* bytes, std::size_t length);

// A path with the name reports and tests know it by.
struct NamedCrc16Path {
    const char* name;
    Crc16Path path;  // nullptr when this build or CPU lacks it
};

// One table look-up per byte; the reference every other path is checked against.
std::uint16_t crc16_bytewise(std::uint16_t crc, const unsigned char* bytes, std::size_t length);

// Eight bytes a step through eight tables; runs anywhere.
std::uint16_t crc16_slicing(std::uint16_t crc, const unsigned char* bytes, std::size_t length);

// The carry-less-multiplication folding path when this build and CPU have one, else nullptr.
Crc16Path crc16_folding_path();

// The folding path on 256-bit registers, two lanes an instruction, when this build and
// CPU have it, else nullptr.
Crc16Path crc16_wide_folding_path();

// The folding path on 512-bit registers, four lanes an instruction, when this build and
// CPU have it and the operating system saves those registers, else nullptr.
Crc16Path crc16_512bit_folding_path();

// The first of `candidates` (fastest first) that is present and gives the byte-wise
// loop's value on a fixed input (the check value, and a few kilobytes and some shorter
// ranges continued from 0 and from another register); the slicing path when none does.
NamedCrc16Path choose_crc16_path(std::span<const NamedCrc16Path> candidates);

// The path crc16 uses: chosen on the first call from the 512-bit, the wide and the
// 128-bit folding path.
NamedCrc16Path crc16_path_in_use();
