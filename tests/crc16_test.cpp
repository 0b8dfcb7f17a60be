// SPDX-License-Identifier: MIT
#include "crc16.h"
#include "crc16_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint16_t crc_of(const char* text) {
    return crc16(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

// The table entry i is the CRC of the single byte i, since the register starts at 0.
std::uint16_t table_entry(unsigned char i) { return crc16(&i, 1); }

TEST(Crc16, TableEntriesFollowTheReflectedPolynomial) {
    EXPECT_EQ(table_entry(0), 0x0000);
    EXPECT_EQ(table_entry(1), 0xC0C1);
    EXPECT_EQ(table_entry(2), 0xC181);
    EXPECT_EQ(table_entry(3), 0x0140);
    EXPECT_EQ(table_entry(255), 0x4040);
}

TEST(Crc16, KnownValues) {
    EXPECT_EQ(crc_of("123456789"), 0xBB3D);
    EXPECT_EQ(crc_of("abc"), 0x9738);
    EXPECT_EQ(crc16(nullptr, 0), 0);
    const std::vector<unsigned char> zeros(65535, 0);
    EXPECT_EQ(crc16(zeros.data(), zeros.size()), 0);
}

std::uint16_t reference(const unsigned char* bytes, std::size_t length) {
    return crc16_bytewise(0, bytes, length);
}

// Each path by name; nullptr when this CPU or build lacks it.
Crc16Path path_named(const std::string& name) {
    if (name == "Bytewise") return reference;
    if (name == "Slicing") return crc16_slicing;
    if (name == "Folding") return crc16_folding_path();
    if (name == "WideFolding") return crc16_wide_folding_path();
    return crc16;
}

struct AlignedDelete {
    void operator()(unsigned char* bytes) const { ::operator delete[](bytes, std::align_val_t{16}); }
};

// `length` random bytes that start `alignment` bytes past a 16-byte boundary and end
// where their allocation ends, so that the sanitizer sees any read past the range.
struct RandomRange {
    RandomRange(std::mt19937& random, std::size_t alignment, std::size_t size)
        : storage(static_cast<unsigned char*>(::operator new[](alignment + size, std::align_val_t{16}))),
          bytes(storage.get() + alignment),
          length(size) {
        for (std::size_t i = 0; i < size; ++i) {
            storage[alignment + i] = static_cast<unsigned char>(random());
        }
    }
    std::unique_ptr<unsigned char[], AlignedDelete> storage;
    const unsigned char* bytes;
    std::size_t length;
};

// Each test runs once for every path, by name, and is skipped, with the reason, for
// a path this CPU or build lacks.
class Crc16Paths : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        path = path_named(GetParam());
        if (path == nullptr) {
            GTEST_SKIP() << "no " << GetParam() << " path on this CPU or in this build";
        }
    }

    Crc16Path path = nullptr;
};

const auto PATH_NAME = [](const ::testing::TestParamInfo<const char*>& param_info) {
    return std::string(param_info.param);
};

TEST_P(Crc16Paths, GivesTheCheckValues) {
    const auto crc_of_text = [this](const char* text) {
        return path(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    };
    EXPECT_EQ(crc_of_text("123456789"), 0xBB3D);
    EXPECT_EQ(crc_of_text("abc"), 0x9738);
    EXPECT_EQ(path(nullptr, 0), 0);
    const unsigned char entries[] = {0, 1, 2, 3, 255};
    const std::uint16_t expected[] = {0x0000, 0xC0C1, 0xC181, 0x0140, 0x4040};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(path(&entries[i], 1), expected[i]) << "entry " << unsigned{entries[i]};
    }
    const std::vector<unsigned char> zeros(65535, 0);
    EXPECT_EQ(path(zeros.data(), zeros.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Crc16Paths, ::testing::Values("Bytewise", "Slicing", "Folding", "WideFolding", "Crc16"),
                         PATH_NAME);

// The faster paths against the byte-wise reference, on random data.
class Crc16FastPaths : public Crc16Paths {
protected:
    // Fails at the first range where the path and the reference differ.
    void expect_agreement_at_every_alignment(const std::vector<std::size_t>& lengths) {
        std::mt19937 random(20240601);
        for (std::size_t alignment = 0; alignment < 16; ++alignment) {
            for (const std::size_t length : lengths) {
                const RandomRange range(random, alignment, length);
                ASSERT_EQ(path(range.bytes, range.length), reference(range.bytes, range.length))
                    << "length " << length << ", alignment " << alignment;
            }
        }
    }
};

TEST_P(Crc16FastPaths, AgreeWithTheReferenceAtEveryLengthUpTo300) {
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length) {
        lengths.push_back(length);
    }
    expect_agreement_at_every_alignment(lengths);
}

TEST_P(Crc16FastPaths, AgreeWithTheReferenceOnLongRanges) {
    std::vector<std::size_t> lengths = {20000, 65535};
    std::mt19937 random(65535);
    std::uniform_int_distribution<std::size_t> any_length(301, 65535);
    for (int i = 0; i < 16; ++i) {
        lengths.push_back(any_length(random));
    }
    expect_agreement_at_every_alignment(lengths);
}

INSTANTIATE_TEST_SUITE_P(EveryFastPath, Crc16FastPaths, ::testing::Values("Slicing", "Folding", "WideFolding", "Crc16"),
                         PATH_NAME);

}  // namespace
