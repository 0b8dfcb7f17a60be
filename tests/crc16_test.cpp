// SPDX-License-Identifier: MIT
#include "crc16.h"
#include "crc16_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <span>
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

// Every path, the byte-wise reference first, with nullptr for one this build or CPU
// lacks. "InUse" is the path crc16 chose.
const NamedCrc16Path EVERY_PATH[] = {
    {"Bytewise", crc16_bytewise},
    {"Slicing", crc16_slicing},
    {"Folding", crc16_folding_path()},
    {"WideFolding", crc16_wide_folding_path()},
    {"Folding512", crc16_512bit_folding_path()},
    {"InUse", crc16_path_in_use().path},
};

// The paths of `paths` this build and CPU run; SaysWhichPathCrc16Uses names the others.
std::vector<NamedCrc16Path> present(std::span<const NamedCrc16Path> paths) {
    std::vector<NamedCrc16Path> runnable;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(runnable),
                 [](const NamedCrc16Path& named) { return named.path != nullptr; });
    return runnable;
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

// Each test runs once for every path this build and CPU run. The parameter is the path
// itself, so no test can name a path that is not there and test another instead.
class Crc16Paths : public ::testing::TestWithParam<NamedCrc16Path> {
protected:
    const Crc16Path path = GetParam().path;
};

const auto PATH_NAME = [](const ::testing::TestParamInfo<NamedCrc16Path>& param_info) {
    return std::string(param_info.param.name);
};

TEST_P(Crc16Paths, GivesTheCheckValues) {
    const auto crc_of_text = [this](const char* text) {
        return path(0, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    };
    EXPECT_EQ(crc_of_text("123456789"), 0xBB3D);
    EXPECT_EQ(crc_of_text("abc"), 0x9738);
    EXPECT_EQ(path(0, nullptr, 0), 0);
    EXPECT_EQ(path(0x1234, nullptr, 0), 0x1234);
    const unsigned char entries[] = {0, 1, 2, 3, 255};
    const std::uint16_t expected[] = {0x0000, 0xC0C1, 0xC181, 0x0140, 0x4040};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(path(0, &entries[i], 1), expected[i]) << "entry " << unsigned{entries[i]};
    }
    const std::vector<unsigned char> zeros(65535, 0);
    EXPECT_EQ(path(0, zeros.data(), zeros.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Crc16Paths, ::testing::ValuesIn(present(EVERY_PATH)), PATH_NAME);

// The faster paths against the byte-wise reference, on random data.
class Crc16FastPaths : public Crc16Paths {
protected:
    // Fails at the first range where the path and the reference differ, continuing
    // from 0 or from a random register.
    void expect_agreement_at_every_alignment(const std::vector<std::size_t>& lengths) {
        std::mt19937 random(20240601);
        for (std::size_t alignment = 0; alignment < 16; ++alignment) {
            for (const std::size_t length : lengths) {
                const RandomRange range(random, alignment, length);
                for (const auto start : {std::uint16_t{0}, static_cast<std::uint16_t>(random())}) {
                    ASSERT_EQ(path(start, range.bytes, range.length), crc16_bytewise(start, range.bytes, range.length))
                        << "length " << length << ", alignment " << alignment << ", register " << start;
                }
            }
        }
    }
};

// Past two passes of the 512-bit path's eight lanes, so every path meets every tail.
TEST_P(Crc16FastPaths, AgreeWithTheReferenceAtEveryLengthUpTo1100) {
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 1100; ++length) {
        lengths.push_back(length);
    }
    expect_agreement_at_every_alignment(lengths);
}

TEST_P(Crc16FastPaths, AgreeWithTheReferenceOnLongRanges) {
    std::vector<std::size_t> lengths = {20000, 65535};
    std::mt19937 random(65535);
    std::uniform_int_distribution<std::size_t> any_length(1101, 65535);
    for (int i = 0; i < 16; ++i) {
        lengths.push_back(any_length(random));
    }
    expect_agreement_at_every_alignment(lengths);
}

// A CRC taken in two pieces, the second continuing the first's register, is the CRC
// of the whole, wherever the range is cut.
TEST_P(Crc16FastPaths, ContinueAcrossEveryCut) {
    std::mt19937 random(1303);
    const RandomRange range(random, 0, 1100);
    const std::uint16_t whole = crc16_bytewise(0, range.bytes, range.length);
    for (std::size_t cut = 0; cut <= range.length; ++cut) {
        ASSERT_EQ(path(path(0, range.bytes, cut), range.bytes + cut, range.length - cut), whole) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFastPath, Crc16FastPaths, ::testing::ValuesIn(present(std::span(EVERY_PATH).subspan(1))),
                         PATH_NAME);

// Paths that are wrong in one way each; the choice must pass over every one of them.
std::uint16_t wrong_everywhere(std::uint16_t crc, const unsigned char* bytes, std::size_t length) {
    return static_cast<std::uint16_t>(crc16_bytewise(crc, bytes, length) ^ 1u);
}

std::uint16_t wrong_past_a_kilobyte(std::uint16_t crc, const unsigned char* bytes, std::size_t length) {
    return length > 1024 ? wrong_everywhere(crc, bytes, length) : crc16_bytewise(crc, bytes, length);
}

std::uint16_t wrong_from_a_register_other_than_0(std::uint16_t, const unsigned char* bytes, std::size_t length) {
    return crc16_bytewise(0, bytes, length);
}

TEST(Crc16Choice, PassesOverAPathThatDisagreesWithTheBytewiseLoop) {
    for (const Crc16Path wrong : {wrong_everywhere, wrong_past_a_kilobyte, wrong_from_a_register_other_than_0}) {
        const NamedCrc16Path alone[] = {{"wrong", wrong}};
        EXPECT_STREQ(choose_crc16_path(alone).name, "slicing");
        EXPECT_EQ(choose_crc16_path(alone).path, crc16_slicing);
        const NamedCrc16Path wrong_then_right[] = {{"absent", nullptr}, {"wrong", wrong}, {"right", crc16_bytewise}};
        EXPECT_STREQ(choose_crc16_path(wrong_then_right).name, "right");
    }
}

// The path this build and CPU run, and the paths they lack, in the test's output; a
// build that names the path it must run (QAX_REQUIRED_CRC16_PATH) fails here when
// another was chosen.
TEST(Crc16Choice, SaysWhichPathCrc16Uses) {
    const NamedCrc16Path in_use = crc16_path_in_use();
    std::printf("crc16 uses the %s path\n", in_use.name);
    for (const NamedCrc16Path& named : EVERY_PATH) {
        if (named.path == nullptr) {
            std::printf("this build or CPU has no %s path\n", named.name);
        }
    }
    RecordProperty("crc16_path", in_use.name);
#ifdef REQUIRED_CRC16_PATH
    EXPECT_STREQ(in_use.name, REQUIRED_CRC16_PATH);
#endif
}

}  // namespace
