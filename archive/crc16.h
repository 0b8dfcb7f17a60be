// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The archive's checksum, CRC-16/ARC: reflected polynomial 0xA001, start value 0,
// no final inversion. Reads `length` bytes from `bytes` and returns their CRC;
// an empty range gives 0. The check value of "123456789" is 0xBB3D.
std::uint16_t crc16(const unsigned char* bytes, std::size_t length);
