// SPDX-License-Identifier: MIT
// The fastest path this CPU runs, picked once: the wide folding path where the CPU
// multiplies without carries in 256-bit registers, else the folding path where it
// does so at all, else the slicing path. All paths give the same value, so the
// choice changes only the speed.
#include "crc16.h"

#include "crc16_paths.h"

namespace {

Crc16Path fastest_path() {
    if (const Crc16Path wide_folding = crc16_wide_folding_path(); wide_folding != nullptr) {
        return wide_folding;
    }
    if (const Crc16Path folding = crc16_folding_path(); folding != nullptr) {
        return folding;
    }
    return crc16_slicing;
}

}  // namespace

std::uint16_t crc16(const unsigned char* bytes, std::size_t length) {
    static const Crc16Path path = fastest_path();
    return path(bytes, length);
}
