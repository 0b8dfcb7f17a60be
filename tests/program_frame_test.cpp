// SPDX-License-Identifier: MIT
#include "program_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "archive_builder.h"

namespace {

TEST(CompleteArchiveName, AddsTheExtensionUnlessPresentInAnyCase) {
    const struct {
        const char* argument;
        const char* completed;
    } cases[] = {
        {"a", "a.QAX"},
        {"disk", "disk.QAX"},
        {"DISK.qax", "DISK.qax"},
        {"disk.QaX", "disk.QaX"},
        {"disk.zip", "disk.zip.QAX"},
        {".qax", ".qax"},
        {"qax", "qax.QAX"},
        {"disk.q\xC1x", "disk.q\xC1x.QAX"},  // only ASCII letters fold
        {"", ".QAX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(complete_archive_name(c.argument), c.completed) << c.argument;
    }
}

TEST(CompleteArchiveName, HoldsAnyLengthWhole) {
    const std::string long_name(4000, 'n');
    EXPECT_EQ(complete_archive_name(long_name), long_name + ".QAX");
}

// Writes `bytes` to a temporary file, runs the magic search on it from the start and
// returns the position it left the stream at, or -1 when the magic was not found.
long search_position(const Bytes& bytes) {
    TemporaryDirectory directory;
    const auto path = directory.path / "search.bin";
    write_file(path, bytes);
    std::FILE* stream = std::fopen(path.string().c_str(), "rb");
    const bool found = find_info_header(stream);
    const long position = found ? std::ftell(stream) : -1;
    std::fclose(stream);
    return position;
}

Bytes magic_after(std::size_t leading) {
    Bytes bytes(leading + MAGIC_SIZE, 'x');
    std::copy(ARCHIVE_MAGIC, ARCHIVE_MAGIC + MAGIC_SIZE, bytes.begin() + static_cast<std::ptrdiff_t>(leading));
    return bytes;
}

TEST(FindInfoHeader, LooksAtFourByteStepsUpToOffset4088) {
    EXPECT_EQ(search_position(magic_after(0)), 4);
    EXPECT_EQ(search_position(magic_after(4088)), 4092);
    EXPECT_EQ(search_position(magic_after(4092)), -1);
    EXPECT_EQ(search_position(magic_after(2)), -1);
    EXPECT_EQ(search_position(Bytes{'Q', 'A', 'X'}), -1);
    EXPECT_EQ(search_position(Bytes{}), -1);
    EXPECT_EQ(search_position(Bytes{'q', 'a', 'x', '!'}), -1) << "case counts";
}

TEST(FindInfoHeader, AFileOfOddLengthIsSearchedUpToTheMagic) {
    Bytes bytes = magic_after(7);
    std::rotate(bytes.begin(), bytes.begin() + 7, bytes.end());
    EXPECT_EQ(search_position(bytes), 4);
}

}  // namespace
