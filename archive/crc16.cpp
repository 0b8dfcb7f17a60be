// SPDX-License-Identifier: MIT
// A fast path that gives a wrong value would make every archive look damaged, or a
// damaged one look intact; so crc16 uses a fast path only after it has given the
// byte-wise loop's value here, on the CPU it runs on. All paths give the same value,
// so the choice changes only the speed.
#include "crc16.h"

#include "crc16_paths.h"

#include <array>

namespace {

// Long enough to pass through the folding paths' eight widest lanes several times,
// with a tail of three 512-bit lanes and a part of one lane.
constexpr std::size_t SELF_CHECK_LENGTH = 4096 + 3 * 64 + 27;

// The whole input, and lengths that end in each of the folding paths' shorter ways:
// under one lane, under eight lanes, under eight wide lanes, under eight 512-bit lanes.
constexpr std::size_t SELF_CHECK_LENGTHS[] = {SELF_CHECK_LENGTH, 15, 127, 255, 511};

// Bytes from a fixed xorshift sequence: every byte value, in no pattern a path could
// get right by chance.
constexpr std::array<unsigned char, SELF_CHECK_LENGTH> SELF_CHECK_BYTES = [] {
    std::array<unsigned char, SELF_CHECK_LENGTH> bytes{};
    std::uint32_t state = 0x9E3779B9u;
    for (unsigned char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}();

bool agrees_with_bytewise(Crc16Path path) {
    constexpr unsigned char CHECK_TEXT[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    if (path(0, CHECK_TEXT, sizeof CHECK_TEXT) != CRC16_CHECK_VALUE) {
        return false;
    }
    for (const std::uint16_t start : {std::uint16_t{0}, CRC16_CHECK_VALUE}) {
        for (const std::size_t length : SELF_CHECK_LENGTHS) {
            const unsigned char* bytes = SELF_CHECK_BYTES.data();
            if (path(start, bytes, length) != crc16_bytewise(start, bytes, length)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

NamedCrc16Path choose_crc16_path(std::span<const NamedCrc16Path> candidates) {
    for (const NamedCrc16Path& candidate : candidates) {
        if (candidate.path != nullptr && agrees_with_bytewise(candidate.path)) {
            return candidate;
        }
    }
    return {"slicing", crc16_slicing};
}

NamedCrc16Path crc16_path_in_use() {
    static const NamedCrc16Path chosen = [] {
        // The 512-bit path goes first wherever the CPU has it. The parts whose clock drops
        // most under 512-bit work, the first with AVX-512, lack the 512-bit carry-less
        // multiply and so take the 256-bit path; on the later parts that have it the drop
        // is small beside twice the work per instruction, and ranges under 512 bytes
        // never reach the 512-bit units.
        const NamedCrc16Path fastest_first[] = {{"512-bit folding", crc16_512bit_folding_path()},
                                                {"wide folding", crc16_wide_folding_path()},
                                                {"folding", crc16_folding_path()}};
        return choose_crc16_path(fastest_first);
    }();
    return chosen;
}

std::uint16_t crc16(const unsigned char* bytes, std::size_t length) {
    static const Crc16Path path = crc16_path_in_use().path;
    return path(0, bytes, length);
}
