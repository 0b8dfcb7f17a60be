// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The ways crc16 can be computed. All give the value of the byte-wise table loop;
// crc16 picks the fastest this CPU runs, once, on its first call.

// The polynomial x^16 + x^15 + x^2 + 1 in reflected form (bit i holds x^(15-i)),
// as CRC-16/ARC defines it.
inline constexpr std::uint16_t CRC16_REFLECTED_POLYNOMIAL = 0xA001;

// A CRC over `length` bytes, as crc16 computes it.
using Crc16Path = std::uint16_t (*)(const unsigned char* bytes, std::size_t length);

// Continues the CRC register `crc` over `length` bytes, one table look-up per byte.
std::uint16_t crc16_bytewise(std::uint16_t crc, const unsigned char* bytes, std::size_t length);

// The CRC of `length` bytes, eight bytes a step through eight tables; runs anywhere.
std::uint16_t crc16_slicing(const unsigned char* bytes, std::size_t length);

// The carry-less-multiplication folding path when this build and CPU have one, else nullptr.
Crc16Path crc16_folding_path();

// The folding path on 256-bit registers, two lanes an instruction, when this build and
// CPU have it, else nullptr.
Crc16Path crc16_wide_folding_path();
