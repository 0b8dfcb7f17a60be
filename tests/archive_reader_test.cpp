// SPDX-License-Identifier: MIT
#include "archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "archive_builder.h"
#include "platform.h"

namespace {

struct WaysOfReading {
    const char* what;
    ReadingPaths allowed;
    TrackReading reading;
};

const WaysOfReading WAYS[] = {
    {"mapped", ReadingPaths::mapped_where_possible, TrackReading::whole_records},
    {"streamed", ReadingPaths::streamed_only, TrackReading::whole_records},
    {"positioned", ReadingPaths::streamed_only, TrackReading::headers_only},
};

// Takes and skips of every size a walk uses, over a file longer than a mapping
// window, so that both the window and the stream buffer move many times, with
// records lying across each of their edges.
TEST(ArchiveReader, EveryPathHandsOutTheFileAsItIs) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "LONG.QAX").string();
    const Bytes file = pseudo_random_bytes(MAPPING_WINDOW_SIZE + 3 * STREAM_READ_SIZE + 12345, 5);
    write_file(path, file);
    const std::size_t takes[] = {20, 65535, 4, 20 + 65535, 1, 52, 40000};
    const std::size_t skips[] = {0, 65535, 7, 1000000, 3};
    for (const WaysOfReading& way : WAYS) {
        SCOPED_TRACE(way.what);
        auto buffer = std::make_unique<ArchiveReadBuffer>();
        buffer->allowed = way.allowed;
        ASSERT_TRUE(open_archive_file(path.c_str(), way.reading, *buffer));
        std::size_t at = 0;
        for (std::size_t step = 0; at < file.size(); ++step) {
            const std::size_t want = takes[step % std::size(takes)];
            const unsigned char* bytes = nullptr;
            const std::size_t got = take_bytes(*buffer, want, bytes);
            ASSERT_EQ(got, std::min(want, file.size() - at)) << "at " << at;
            ASSERT_EQ(Bytes(bytes, bytes + got), Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                                                       file.begin() + static_cast<std::ptrdiff_t>(at + got)))
                << "at " << at;
            at += got;
            const std::size_t skip = skips[step % std::size(skips)];
            ASSERT_EQ(skip_bytes(*buffer, skip), std::min(skip, file.size() - at));
            at += std::min(skip, file.size() - at);
            ASSERT_EQ(buffer->position, at);
        }
        EXPECT_FALSE(buffer->read_failed);
        EXPECT_FALSE(file_shrank(*buffer));
        close_archive_file(*buffer);
    }
}

TEST(ArchiveReader, ADirectoryCannotBeOpened) {
    TemporaryDirectory directory;
    auto buffer = std::make_unique<ArchiveReadBuffer>();
    EXPECT_FALSE(open_archive_file(directory.path.string().c_str(), TrackReading::whole_records, *buffer));
    EXPECT_FALSE(open_archive_file((directory.path / "gone").string().c_str(), TrackReading::whole_records, *buffer));
}

// A read that fails is not the end of the file: the walk must be able to tell.
TEST(ArchiveReader, AFailingReadIsNoEndOfFile) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "DISK.QAX").string();
    write_file(path, pseudo_random_bytes(100, 1));
    auto buffer = std::make_unique<ArchiveReadBuffer>();
    buffer->allowed = ReadingPaths::streamed_only;
    ASSERT_TRUE(open_archive_file(path.c_str(), TrackReading::whole_records, *buffer));
    close_file(buffer->descriptor);
    const unsigned char* bytes = nullptr;
    EXPECT_EQ(take_bytes(*buffer, TRACK_HEADER_SIZE, bytes), 0u);
    EXPECT_TRUE(buffer->read_failed);
    buffer->descriptor = -1;
}

// A mapped file cut behind the reader: touching a page it no longer holds ends the
// run, not the process, and not only the first time.
TEST(ArchiveReader, APageTheFileNoLongerHoldsEndsTheRun) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "DISK.QAX").string();
    write_file(path, pseudo_random_bytes(4 * READ_BUFFER_ALIGNMENT, 8));
    auto buffer = std::make_unique<ArchiveReadBuffer>();
    ASSERT_TRUE(open_archive_file(path.c_str(), TrackReading::whole_records, *buffer));
    if (buffer->path != ReadingPath::mapped) {
        close_archive_file(*buffer);
        GTEST_SKIP() << "nothing is mapped on this platform";
    }
    std::filesystem::resize_file(path, 0);
    const auto take_a_record = [](void* reader) {
        const unsigned char* bytes = nullptr;
        take_bytes(*static_cast<ArchiveReadBuffer*>(reader), TRACK_HEADER_SIZE, bytes);
    };
    EXPECT_FALSE(run_until_bus_error(take_a_record, buffer.get()));
    EXPECT_FALSE(run_until_bus_error(take_a_record, buffer.get())) << "a second bus error is caught too";
    close_archive_file(*buffer);
}

// The stream buffer's read area starts on a page, so that the kernel's copy into it
// runs at full speed.
TEST(ArchiveReader, TheReadAreaIsPageAligned) {
    auto buffer = std::make_unique<ArchiveReadBuffer>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->bytes + CARRY_ROOM) % READ_BUFFER_ALIGNMENT, 0u);
}

// Writes `bytes` to a temporary file, runs the magic search on it from the start, each
// way of reading, and returns the position it left the reader at, or -1 when the
// magic was not found; every way must agree.
long search_position(const Bytes& bytes) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "search.bin").string();
    write_file(path, bytes);
    long position = -2;
    for (const WaysOfReading& way : WAYS) {
        auto buffer = std::make_unique<ArchiveReadBuffer>();
        buffer->allowed = way.allowed;
        EXPECT_TRUE(open_archive_file(path.c_str(), way.reading, *buffer));
        const long found = find_magic(*buffer) ? static_cast<long>(buffer->position) : -1;
        close_archive_file(*buffer);
        EXPECT_TRUE(position == -2 || position == found) << way.what;
        position = found;
    }
    return position;
}

Bytes magic_after(std::size_t leading) {
    Bytes bytes(leading + MAGIC_SIZE, 'x');
    std::copy(ARCHIVE_MAGIC, ARCHIVE_MAGIC + MAGIC_SIZE, bytes.begin() + static_cast<std::ptrdiff_t>(leading));
    return bytes;
}

TEST(FindMagic, LooksAtFourByteStepsUpToOffset4088) {
    EXPECT_EQ(search_position(magic_after(0)), 4);
    EXPECT_EQ(search_position(magic_after(4088)), 4092);
    EXPECT_EQ(search_position(magic_after(4092)), -1);
    EXPECT_EQ(search_position(magic_after(2)), -1);
    EXPECT_EQ(search_position(Bytes{'Q', 'A', 'X'}), -1);
    EXPECT_EQ(search_position(Bytes{}), -1);
    EXPECT_EQ(search_position(Bytes{'q', 'a', 'x', '!'}), -1) << "case counts";
}

TEST(FindMagic, AFileOfOddLengthIsSearchedUpToTheMagic) {
    Bytes bytes = magic_after(7);
    std::rotate(bytes.begin(), bytes.begin() + 7, bytes.end());
    EXPECT_EQ(search_position(bytes), 4);
}

}  // namespace
