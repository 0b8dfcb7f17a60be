// SPDX-License-Identifier: MIT
// Carry-less multiplication folds the data 16 bytes at a time into a 128-bit lane,
// and eight lanes run side by side so that the multiplier never waits for its own
// results: where the CPU has the instruction this is many times faster than any
// table loop, and it needs no table at all. Where an x86-64 CPU also multiplies in
// 256-bit registers, one instruction serves two lanes, which doubles the speed again;
// in 512-bit registers, four.
//
// The method is the published one: folding with carry-less multiplication from "Fast
// CRC Computation for Generic Polynomials Using PCLMULQDQ Instruction" (2009), and the
// reduction from "Implementing the Rivest Shamir and Adleman Public Key Encryption
// Algorithm on a Standard Digital Signal Processor" (1986), which brought Barrett
// reduction; both worked out here for this polynomial P = x^16 + x^15 + x^2 + 1.
// The CRC is the remainder of (message * x^16) divided by P, so any stretch of the
// message may be replaced by another with the same remainder mod P. A 128-bit lane A
// that d more bits of message follow counts as A * x^d. Split into its higher and
// lower 64 bits, A = H * x^64 + L, that is H * x^(d+64) + L * x^d, and the same mod P
// as H * (x^(d+64) mod P) + L * (x^d mod P): two carry-less products of under 80 bits,
// which are added (XOR) to the lane of data d bits further on. At the end, the lane
// times x^16 is folded once more, to 80 bits, and Barrett reduction takes those to
// the 16-bit remainder: the quotient by P is the product with the precomputed
// reciprocal floor(x^80 / P), cut back, which for polynomials is exact, and the
// remainder is what the quotient times P leaves below x^16.
//
// Bit order: the CRC is reflected, so the lowest bit of the first byte is the
// message's highest power of x, and a w-bit value loaded little-endian holds x^(w-1-i)
// in its bit i ("w-bit reflected"). The carry-less product of an n-bit and an m-bit
// reflected value is their (n+m-1)-bit reflected product: a 64-bit half times a 64-bit
// constant has 127 bits, one short of a lane, so a folding constant for d bits holds
// x^(d-1) mod P, and a constant that must give an 80-bit product has 17 bits.
#include "crc16_paths.h"

#if defined(__x86_64__)
#define CRC16_FOLDING_X86_64
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__aarch64__)
#define CRC16_FOLDING_AARCH64
#include <arm_neon.h>

#include "platform.h"
#endif

#if defined(CRC16_FOLDING_X86_64) || defined(CRC16_FOLDING_AARCH64)

namespace {

// x^exponent mod P, 16-bit reflected. One reflected shift step, as in the byte-wise
// table, multiplies by x mod P; x^0 is the top bit.
constexpr std::uint64_t x_power_mod_p(unsigned exponent) {
    std::uint64_t remainder = 0x8000;
    for (unsigned step = 0; step < exponent; ++step) {
        remainder = (remainder & 1u) != 0 ? (remainder >> 1) ^ CRC16_REFLECTED_POLYNOMIAL : remainder >> 1;
    }
    return remainder;
}

// floor(x^80 / P) is x^64 plus terms below x^64; this returns those, 64-bit reflected.
// Dividing x^k by P, the quotient gains the term x^(80-k) exactly when the shift step
// from x^(k-1) to x^k mod P subtracts P, that is when a set bit leaves the register.
constexpr std::uint64_t barrett_reciprocal_below_x64() {
    std::uint64_t remainder = 0x8000;
    std::uint64_t quotient = 0;
    for (unsigned k = 1; k <= 80; ++k) {
        const bool subtracts = (remainder & 1u) != 0;
        remainder = subtracts ? (remainder >> 1) ^ CRC16_REFLECTED_POLYNOMIAL : remainder >> 1;
        if (subtracts && k > 16) {
            quotient |= std::uint64_t{1} << (k - 17);
        }
    }
    return quotient;
}

// The multipliers that carry a lane's two halves `bits` further on: x^(bits+64-1) and
// x^(bits-1) mod P, 64-bit reflected (16-bit reflected moved up 48 places).
struct FoldConstants {
    std::uint64_t higher_half;
    std::uint64_t lower_half;
};

constexpr FoldConstants fold_by(unsigned bits) {
    return {x_power_mod_p(bits + 63) << 48, x_power_mod_p(bits - 1) << 48};
}

constexpr std::size_t LANE_BYTES = 16;
constexpr std::size_t LANES = 8;

// Cache lines are asked for this far ahead of the fold. The processor's own
// prefetcher stops at the end of each 4 KiB page, so on a range read straight out
// of the page cache (a mapped file) every page began with a wait for memory: asking
// 1 KiB ahead made a whole check of 1 GiB some 15% faster; 4 KiB ahead was no faster.
constexpr std::size_t PREFETCH_DISTANCE = 1024;
constexpr std::size_t CACHE_LINE_BYTES = 64;

// Asks for the `count` bytes from `ahead` on, within the range being summed.
inline void prefetch_ahead(const unsigned char* ahead, std::size_t count) {
    for (std::size_t offset = 0; offset < count; offset += CACHE_LINE_BYTES) {
        __builtin_prefetch(ahead + offset);
    }
}
constexpr FoldConstants FOLD_BY_ONE_LANE = fold_by(LANE_BYTES * 8);
constexpr FoldConstants FOLD_BY_ALL_LANES = fold_by(LANES * LANE_BYTES * 8);

// x^80 mod P, 17-bit reflected, so that its product with the lane's higher half is
// H * x^80 as an 80-bit reflected value.
constexpr std::uint64_t FOLD_TO_80_BITS = x_power_mod_p(80) << 1;

constexpr std::uint64_t BARRETT_RECIPROCAL = barrett_reciprocal_below_x64();

// P less its x^16 term, 17-bit reflected: below x^16, quotient * P and quotient * this agree.
constexpr std::uint64_t POLYNOMIAL_BELOW_X16 = std::uint64_t{CRC16_REFLECTED_POLYNOMIAL} << 1;

#if defined(CRC16_FOLDING_X86_64)

// Only these functions use the instructions, so the rest of the build runs on any x86-64.
#define FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

using Lane = __m128i;

// CPUID leaf 1 reports PCLMULQDQ and SSE4.1 in ECX.
bool cpu_can_fold() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

FOLDING_TARGET inline Lane load_lane(const unsigned char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

FOLDING_TARGET inline Lane xor_lanes(Lane a, Lane b) { return _mm_xor_si128(a, b); }

// The CRC register where it enters the message: on the first two bytes.
FOLDING_TARGET inline Lane register_lane(std::uint16_t crc) { return _mm_cvtsi32_si128(crc); }

// The 128-bit carry-less product of two 64-bit values.
FOLDING_TARGET inline Lane multiply(std::uint64_t a, std::uint64_t b) {
    return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00);
}

// The lane's first eight bytes: its higher powers of x.
FOLDING_TARGET inline std::uint64_t higher_half(Lane lane) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(lane));
}

FOLDING_TARGET inline std::uint64_t lower_half(Lane lane) {
    return static_cast<std::uint64_t>(_mm_extract_epi64(lane, 1));
}

FOLDING_TARGET inline Lane fold_lane(Lane lane, FoldConstants constants) {
    const __m128i both = _mm_set_epi64x(static_cast<long long>(constants.lower_half),
                                        static_cast<long long>(constants.higher_half));
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, both, 0x00), _mm_clmulepi64_si128(lane, both, 0x11));
}

// A wide lane is two lanes, 32 bytes, in one 256-bit register; eight of them run side by side.
#define WIDE_FOLDING_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

using WideLane = __m256i;

constexpr std::size_t WIDE_LANE_BYTES = 32;
constexpr FoldConstants FOLD_BY_ONE_WIDE_LANE = fold_by(WIDE_LANE_BYTES * 8);
constexpr FoldConstants FOLD_BY_ALL_WIDE_LANES = fold_by(LANES * WIDE_LANE_BYTES * 8);

// CPUID leaf 7 reports AVX2 in EBX and VPCLMULQDQ in ECX; the operating system must
// also save the 256-bit registers, which leaf 1 (OSXSAVE, AVX) and XCR0 (bits 1 and 2) show.
bool cpu_can_fold_wide() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!cpu_can_fold() || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0 ||
        (ecx & bit_AVX) == 0) {
        return false;
    }
    unsigned xcr0 = 0;
    unsigned xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    return (xcr0 & 0x6u) == 0x6u && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0 &&
           (ecx & bit_VPCLMULQDQ) != 0;
}

WIDE_FOLDING_TARGET inline WideLane load_wide_lane(const unsigned char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Folds both lanes of a wide lane by the same distance.
WIDE_FOLDING_TARGET inline WideLane fold_wide_lane(WideLane lane, FoldConstants constants) {
    const __m256i both = _mm256_set_epi64x(
        static_cast<long long>(constants.lower_half), static_cast<long long>(constants.higher_half),
        static_cast<long long>(constants.lower_half), static_cast<long long>(constants.higher_half));
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(lane, both, 0x00), _mm256_clmulepi64_epi128(lane, both, 0x11));
}

// A 512-bit lane is four lanes, 64 bytes, in one register; eight of them run side by side.
#define FOLDING_512_TARGET __attribute__((target("avx512f,vpclmulqdq,avx2,pclmul,sse4.1")))

using Lane512 = __m512i;

constexpr std::size_t LANE_512_BYTES = 64;
constexpr FoldConstants FOLD_BY_ONE_512_LANE = fold_by(LANE_512_BYTES * 8);
constexpr FoldConstants FOLD_BY_ALL_512_LANES = fold_by(LANES * LANE_512_BYTES * 8);

// CPUID leaf 7 reports AVX-512F in EBX; the operating system must also save the
// opmask and the 512-bit registers, which XCR0 bits 5 to 7 show. Everything the
// 256-bit path needs is needed too: its instructions finish the short ranges.
bool cpu_can_fold_512() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (!cpu_can_fold_wide()) {
        return false;
    }
    unsigned xcr0 = 0;
    unsigned xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    return (xcr0 & 0xE6u) == 0xE6u && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 &&
           (ebx & bit_AVX512F) != 0 && (ecx & bit_VPCLMULQDQ) != 0;
}

FOLDING_512_TARGET inline Lane512 load_512_lane(const unsigned char* bytes) { return _mm512_loadu_si512(bytes); }

// Folds the four lanes of a 512-bit lane by the same distance.
FOLDING_512_TARGET inline Lane512 fold_512_lane(Lane512 lane, FoldConstants constants) {
    const __m512i four_times = _mm512_set4_epi64(
        static_cast<long long>(constants.lower_half), static_cast<long long>(constants.higher_half),
        static_cast<long long>(constants.lower_half), static_cast<long long>(constants.higher_half));
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(lane, four_times, 0x00),
                            _mm512_clmulepi64_epi128(lane, four_times, 0x11));
}

#else

// The cryptographic extension brings the 64-bit polynomial multiply. Many 64-bit ARM
// CPUs lack it (those of the Raspberry Pi 3 and 4 among them), so only these functions
// use it, and only where the CPU reports it.
#define FOLDING_TARGET __attribute__((target("+crypto")))

using Lane = uint64x2_t;

bool cpu_can_fold() {
#if defined(__ARM_FEATURE_CRYPTO)
    return true;  // the whole build requires the extension
#else
    return processor_multiplies_polynomials();
#endif
}

FOLDING_TARGET inline Lane load_lane(const unsigned char* bytes) { return vreinterpretq_u64_u8(vld1q_u8(bytes)); }

FOLDING_TARGET inline Lane xor_lanes(Lane a, Lane b) { return veorq_u64(a, b); }

// The CRC register where it enters the message: on the first two bytes.
FOLDING_TARGET inline Lane register_lane(std::uint16_t crc) { return vcombine_u64(vcreate_u64(crc), vcreate_u64(0)); }

// The 128-bit carry-less product of two 64-bit values.
FOLDING_TARGET inline Lane multiply(std::uint64_t a, std::uint64_t b) {
    return vreinterpretq_u64_p128(vmull_p64(a, b));
}

// The lane's first eight bytes: its higher powers of x.
FOLDING_TARGET inline std::uint64_t higher_half(Lane lane) { return vgetq_lane_u64(lane, 0); }

FOLDING_TARGET inline std::uint64_t lower_half(Lane lane) { return vgetq_lane_u64(lane, 1); }

FOLDING_TARGET inline Lane fold_lane(Lane lane, FoldConstants constants) {
    const poly64x2_t halves = vreinterpretq_p64_u64(lane);
    const poly64x2_t both = vcombine_p64(vcreate_p64(constants.higher_half), vcreate_p64(constants.lower_half));
    return veorq_u64(vreinterpretq_u64_p128(vmull_p64(vgetq_lane_p64(halves, 0), vgetq_lane_p64(both, 0))),
                     vreinterpretq_u64_p128(vmull_high_p64(halves, both)));
}

#endif

// The CRC register of any message whose remainder mod P is the lane's.
FOLDING_TARGET std::uint16_t reduce_lane(Lane lane) {
    // U = H * (x^80 mod P) + L * x^16, 80-bit reflected: L read as 80 bits is L * x^16.
    const Lane product = multiply(higher_half(lane), FOLD_TO_80_BITS);
    const std::uint64_t above_x16 = higher_half(product) ^ lower_half(lane);
    const std::uint64_t below_x16 = lower_half(product);
    // quotient = floor(floor(U / x^16) * floor(x^80 / P) / x^64); the 127-bit product
    // moved up one bit is 128-bit reflected, and its higher half is what lies above x^64.
    const std::uint64_t quotient = above_x16 ^ (higher_half(multiply(above_x16, BARRETT_RECIPROCAL)) << 1);
    return static_cast<std::uint16_t>(below_x16 ^ lower_half(multiply(quotient, POLYNOMIAL_BELOW_X16)));
}

// Folds the bytes left into `folded` a lane at a time, then the last few byte-wise.
FOLDING_TARGET std::uint16_t finish_folding(Lane folded, const unsigned char* bytes, std::size_t length) {
    for (; length >= LANE_BYTES; bytes += LANE_BYTES, length -= LANE_BYTES) {
        folded = xor_lanes(fold_lane(folded, FOLD_BY_ONE_LANE), load_lane(bytes));
    }
    return crc16_bytewise(reduce_lane(folded), bytes, length);
}

// The register `crc` and the message's first two bytes add up, so the register is
// folded in with the first lane.
FOLDING_TARGET std::uint16_t crc16_folding(std::uint16_t crc, const unsigned char* bytes, std::size_t length) {
    if (length < LANE_BYTES) {
        return crc16_bytewise(crc, bytes, length);
    }
    const Lane first = xor_lanes(load_lane(bytes), register_lane(crc));
    if (length < LANES * LANE_BYTES) {
        return finish_folding(first, bytes + LANE_BYTES, length - LANE_BYTES);
    }
    Lane lanes[LANES];
    lanes[0] = first;
    for (std::size_t i = 1; i < LANES; ++i) {
        lanes[i] = load_lane(bytes + i * LANE_BYTES);
    }
    for (bytes += LANES * LANE_BYTES, length -= LANES * LANE_BYTES; length >= LANES * LANE_BYTES;
         bytes += LANES * LANE_BYTES, length -= LANES * LANE_BYTES) {
        if (length >= PREFETCH_DISTANCE + LANES * LANE_BYTES) {
            prefetch_ahead(bytes + PREFETCH_DISTANCE, LANES * LANE_BYTES);
        }
        for (std::size_t i = 0; i < LANES; ++i) {
            lanes[i] = xor_lanes(fold_lane(lanes[i], FOLD_BY_ALL_LANES), load_lane(bytes + i * LANE_BYTES));
        }
    }
    Lane folded = lanes[0];
    for (std::size_t i = 1; i < LANES; ++i) {
        folded = xor_lanes(fold_lane(folded, FOLD_BY_ONE_LANE), lanes[i]);
    }
    return finish_folding(folded, bytes, length);
}

#if defined(CRC16_FOLDING_X86_64)

WIDE_FOLDING_TARGET std::uint16_t crc16_wide_folding(std::uint16_t crc, const unsigned char* bytes,
                                                     std::size_t length) {
    if (length < LANES * WIDE_LANE_BYTES) {
        return crc16_folding(crc, bytes, length);
    }
    WideLane lanes[LANES];
    lanes[0] = _mm256_xor_si256(load_wide_lane(bytes), _mm256_set_epi64x(0, 0, 0, crc));
    for (std::size_t i = 1; i < LANES; ++i) {
        lanes[i] = load_wide_lane(bytes + i * WIDE_LANE_BYTES);
    }
    for (bytes += LANES * WIDE_LANE_BYTES, length -= LANES * WIDE_LANE_BYTES; length >= LANES * WIDE_LANE_BYTES;
         bytes += LANES * WIDE_LANE_BYTES, length -= LANES * WIDE_LANE_BYTES) {
        if (length >= PREFETCH_DISTANCE + LANES * WIDE_LANE_BYTES) {
            prefetch_ahead(bytes + PREFETCH_DISTANCE, LANES * WIDE_LANE_BYTES);
        }
        for (std::size_t i = 0; i < LANES; ++i) {
            lanes[i] = _mm256_xor_si256(fold_wide_lane(lanes[i], FOLD_BY_ALL_WIDE_LANES),
                                        load_wide_lane(bytes + i * WIDE_LANE_BYTES));
        }
    }
    WideLane wide = lanes[0];
    for (std::size_t i = 1; i < LANES; ++i) {
        wide = _mm256_xor_si256(fold_wide_lane(wide, FOLD_BY_ONE_WIDE_LANE), lanes[i]);
    }
    const Lane folded = xor_lanes(fold_lane(_mm256_castsi256_si128(wide), FOLD_BY_ONE_LANE),
                                  _mm256_extracti128_si256(wide, 1));
    return finish_folding(folded, bytes, length);
}

// Falls back to the 256-bit path on ranges too short for eight 512-bit lanes, so a
// short range never starts the 512-bit units.
FOLDING_512_TARGET std::uint16_t crc16_512bit_folding(std::uint16_t crc, const unsigned char* bytes,
                                                      std::size_t length) {
    if (length < LANES * LANE_512_BYTES) {
        return crc16_wide_folding(crc, bytes, length);
    }
    Lane512 lanes[LANES];
    lanes[0] = _mm512_xor_si512(load_512_lane(bytes), _mm512_zextsi128_si512(register_lane(crc)));
    for (std::size_t i = 1; i < LANES; ++i) {
        lanes[i] = load_512_lane(bytes + i * LANE_512_BYTES);
    }
    for (bytes += LANES * LANE_512_BYTES, length -= LANES * LANE_512_BYTES; length >= LANES * LANE_512_BYTES;
         bytes += LANES * LANE_512_BYTES, length -= LANES * LANE_512_BYTES) {
        if (length >= PREFETCH_DISTANCE + LANES * LANE_512_BYTES) {
            prefetch_ahead(bytes + PREFETCH_DISTANCE, LANES * LANE_512_BYTES);
        }
        for (std::size_t i = 0; i < LANES; ++i) {
            lanes[i] = _mm512_xor_si512(fold_512_lane(lanes[i], FOLD_BY_ALL_512_LANES),
                                        load_512_lane(bytes + i * LANE_512_BYTES));
        }
    }
    Lane512 folded_512 = lanes[0];
    for (std::size_t i = 1; i < LANES; ++i) {
        folded_512 = _mm512_xor_si512(fold_512_lane(folded_512, FOLD_BY_ONE_512_LANE), lanes[i]);
    }
    // Up to seven 512-bit lanes may be left; taking them 64 bytes a step keeps the
    // 16-byte steps below to three.
    for (; length >= LANE_512_BYTES; bytes += LANE_512_BYTES, length -= LANE_512_BYTES) {
        folded_512 = _mm512_xor_si512(fold_512_lane(folded_512, FOLD_BY_ONE_512_LANE), load_512_lane(bytes));
    }
    // Zero-masked extracts: the plain extract and the cast fill in an undefined value,
    // which GCC 12 warns of as uninitialised.
    const WideLane wide = _mm256_xor_si256(
        fold_wide_lane(_mm512_maskz_extracti64x4_epi64(0xFF, folded_512, 0), FOLD_BY_ONE_WIDE_LANE),
        _mm512_maskz_extracti64x4_epi64(0xFF, folded_512, 1));
    const Lane folded = xor_lanes(fold_lane(_mm256_castsi256_si128(wide), FOLD_BY_ONE_LANE),
                                  _mm256_extracti128_si256(wide, 1));
    return finish_folding(folded, bytes, length);
}

#endif

}  // namespace

Crc16Path crc16_folding_path() { return cpu_can_fold() ? crc16_folding : nullptr; }

#if defined(CRC16_FOLDING_X86_64)
Crc16Path crc16_wide_folding_path() { return cpu_can_fold_wide() ? crc16_wide_folding : nullptr; }

Crc16Path crc16_512bit_folding_path() { return cpu_can_fold_512() ? crc16_512bit_folding : nullptr; }
#else
Crc16Path crc16_wide_folding_path() { return nullptr; }

Crc16Path crc16_512bit_folding_path() { return nullptr; }
#endif

#else

Crc16Path crc16_folding_path() { return nullptr; }

Crc16Path crc16_wide_folding_path() { return nullptr; }

Crc16Path crc16_512bit_folding_path() { return nullptr; }

#endif
