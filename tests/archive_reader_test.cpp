// SPDX-License-Identifier: MIT
#include "archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "archive_builder.h"
#include "platform.h"

namespace {

struct WaysOfReading {
    const char* what;
    AllowedPaths allowed_paths;
    TrackReading reading;
};

// The listing's mapping may leave for positioned reads part way (where it faults page
// by page), which then must go on from the same byte.
const WaysOfReading WAYS[] = {
    {"mapped", AllowedPaths::mapped_where_possible, TrackReading::whole_records},
    {"mapped for a listing", AllowedPaths::mapped_where_possible, TrackReading::headers_only},
    {"streamed", AllowedPaths::streamed_only, TrackReading::whole_records},
    {"positioned", AllowedPaths::streamed_only, TrackReading::headers_only},
};

// Takes and skips of every size a walk uses, over a file longer than a mapping
// window, so that both the window and the stream buffer move many times, with
// records lying across each of their edges. The file is written a page at a time, as
// a program that writes its records one by one does, which leaves it in the page
// cache page by page: the listing's mapping faults for each range then, and leaves
// for positioned reads part way.
TEST(ArchiveReader, EveryPathHandsOutTheFileAsItIs) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "LONG.QAX").string();
    const Bytes file = pseudo_random_bytes(MAPPING_WINDOW_SIZE + 3 * STREAM_READ_SIZE + 12345, 5);
    {
        std::ofstream out(path, std::ios::binary);
        for (std::size_t at = 0; at < file.size(); at += READ_BUFFER_ALIGNMENT) {
            const std::size_t length = std::min(READ_BUFFER_ALIGNMENT, file.size() - at);
            out.write(reinterpret_cast<const char*>(file.data() + at), static_cast<std::streamsize>(length));
            out.flush();
        }
        ASSERT_TRUE(out.good());
    }
    const std::size_t takes[] = {20, 65535, 4, 20 + 65535, 1, 52, 40000};
    const std::size_t skips[] = {0, 65535, 7, 1000000, 3};
    for (const WaysOfReading& way : WAYS) {
        SCOPED_TRACE(way.what);
        auto reader = std::make_unique<ArchiveReader>();
        reader->options.allowed_paths = way.allowed_paths;
        ASSERT_TRUE(open_archive_file(path.c_str(), way.reading, *reader));
        std::size_t at = 0;
        for (std::size_t step = 0; at < file.size(); ++step) {
            const std::size_t want = takes[step % std::size(takes)];
            const unsigned char* bytes = nullptr;
            const std::size_t got = take_bytes(*reader, want, bytes);
            ASSERT_EQ(got, std::min(want, file.size() - at)) << "at " << at;
            ASSERT_EQ(Bytes(bytes, bytes + got), Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                                                       file.begin() + static_cast<std::ptrdiff_t>(at + got)))
                << "at " << at;
            at += got;
            const std::size_t skip = skips[step % std::size(skips)];
            ASSERT_EQ(skip_bytes(*reader, skip), std::min(skip, file.size() - at));
            at += std::min(skip, file.size() - at);
            ASSERT_EQ(reader->position(), at);
        }
        EXPECT_FALSE(reader->read_failed());
        EXPECT_FALSE(file_shrank(*reader));
        close_archive_file(*reader);
    }
}

// The archive is the file as long as it was at opening, whichever way it is read.
TEST(ArchiveReader, AFileThatGrowsEndsWhereItEndedAtOpening) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "DISK.QAX").string();
    const Bytes file = pseudo_random_bytes(3 * STREAM_READ_SIZE + 12345, 6);
    for (const WaysOfReading& way : WAYS) {
        SCOPED_TRACE(way.what);
        write_file(path, file);
        auto reader = std::make_unique<ArchiveReader>();
        reader->options.allowed_paths = way.allowed_paths;
        ASSERT_TRUE(open_archive_file(path.c_str(), way.reading, *reader));
        const unsigned char* bytes = nullptr;
        ASSERT_EQ(take_bytes(*reader, TRACK_HEADER_SIZE, bytes), TRACK_HEADER_SIZE);
        {
            std::ofstream appended(path, std::ios::binary | std::ios::app);
            appended << std::string(100000, 'x');
        }
        while (take_bytes(*reader, 65535, bytes) == 65535) {
        }
        EXPECT_EQ(reader->position(), file.size());
        EXPECT_TRUE(reader->reached_end());
        EXPECT_FALSE(reader->read_failed());
        EXPECT_FALSE(file_shrank(*reader));
        close_archive_file(*reader);
    }
}

// The window's moves, with the smallest window a reader may have: files that end
// just before, at and just after the first window's end and a page edge further on,
// read from three starting points in record-sized takes to the end and one take past
// it. Every range is the file's own, and lies inside the window mapped for it or,
// across the window's end, in the reader's buffer.
TEST(ArchiveReader, TheWindowMovesAcrossPageAndWindowEdges) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "EDGES.QAX").string();
    const std::size_t page = mapping_granularity();
    const std::size_t window = (CARRY_ROOM + page - 1) / page * page;
    const std::size_t far_page_edge = 3 * window + 5 * page;
    const std::size_t sizes[] = {window - 1, window, window + 1, far_page_edge - 1, far_page_edge, far_page_edge + 1};
    const std::size_t starting_skips[] = {0, 1, page - 1};
    const std::size_t takes[] = {TRACK_HEADER_SIZE, 65535, TRACK_HEADER_SIZE, 300, MAGIC_SIZE};
    for (const std::size_t size : sizes) {
        const Bytes file = pseudo_random_bytes(size, static_cast<std::uint32_t>(size));
        write_file(path, file);
        for (const WaysOfReading& way : WAYS) {
            for (const std::size_t skip : starting_skips) {
                SCOPED_TRACE(std::string(way.what) + ", size " + std::to_string(size) + ", from " +
                             std::to_string(skip));
                auto reader = std::make_unique<ArchiveReader>();
                reader->options = ReaderOptions{way.allowed_paths, window};
                ASSERT_TRUE(open_archive_file(path.c_str(), way.reading, *reader));
                ASSERT_EQ(skip_bytes(*reader, skip), skip);
                std::size_t at = skip;
                for (std::size_t step = 0; at < size; ++step) {
                    const std::size_t want = takes[step % std::size(takes)];
                    const unsigned char* bytes = nullptr;
                    const std::size_t got = take_bytes(*reader, want, bytes);
                    ASSERT_EQ(got, std::min(want, size - at)) << "at " << at;
                    ASSERT_TRUE(std::equal(bytes, bytes + got, file.begin() + static_cast<std::ptrdiff_t>(at)))
                        << "at " << at;
                    if (reader->path() == ReadingPath::mapped) {
                        const auto lies_in = [&](std::span<const unsigned char> area) {
                            return bytes >= area.data() && bytes + got <= area.data() + area.size();
                        };
                        const bool in_window = lies_in(reader->window());
                        const bool in_buffer = lies_in(reader->buffer());
                        ASSERT_TRUE(in_window || in_buffer) << "at " << at;
                    }
                    at += got;
                }
                const unsigned char* bytes = nullptr;
                EXPECT_EQ(take_bytes(*reader, TRACK_HEADER_SIZE, bytes), 0u);
                EXPECT_TRUE(reader->reached_end());
                EXPECT_FALSE(reader->read_failed());
                EXPECT_FALSE(file_shrank(*reader));
                close_archive_file(*reader);
            }
        }
    }
}

TEST(ArchiveReader, ADirectoryCannotBeOpened) {
    TemporaryDirectory directory;
    auto reader = std::make_unique<ArchiveReader>();
    EXPECT_FALSE(open_archive_file(directory.path.string().c_str(), TrackReading::whole_records, *reader));
    EXPECT_FALSE(open_archive_file((directory.path / "gone").string().c_str(), TrackReading::whole_records, *reader));
}

// A read that fails is not the end of the file: the walk must be able to tell.
TEST(ArchiveReader, AFailingReadIsNoEndOfFile) {
    auto reader = std::make_unique<ArchiveReader>();
    // No descriptor at all: every read of it fails.
    start_reading_archive(-1, FileFacts{false, false, 0}, TrackReading::whole_records, *reader);
    const unsigned char* bytes = nullptr;
    EXPECT_EQ(take_bytes(*reader, TRACK_HEADER_SIZE, bytes), 0u);
    EXPECT_TRUE(reader->read_failed());
    close_archive_file(*reader);
}

// A mapped file cut behind the reader: touching a page it no longer holds ends the
// run, not the process, and not only the first time.
TEST(ArchiveReader, APageTheFileNoLongerHoldsEndsTheRun) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "DISK.QAX").string();
    write_file(path, pseudo_random_bytes(4 * READ_BUFFER_ALIGNMENT, 8));
    auto reader = std::make_unique<ArchiveReader>();
    ASSERT_TRUE(open_archive_file(path.c_str(), TrackReading::whole_records, *reader));
    if (reader->path() != ReadingPath::mapped) {
        close_archive_file(*reader);
        GTEST_SKIP() << "nothing is mapped on this platform";
    }
    std::filesystem::resize_file(path, 0);
    // As a walk does: a record is taken, then its bytes are looked at.
    const auto take_a_record = [](void* opened) {
        const unsigned char* bytes = nullptr;
        const std::size_t got = take_bytes(*static_cast<ArchiveReader*>(opened), TRACK_HEADER_SIZE, bytes);
        volatile unsigned char sum = 0;
        for (std::size_t i = 0; i < got; ++i) {
            sum = static_cast<unsigned char>(sum + bytes[i]);
        }
    };
    EXPECT_FALSE(run_until_bus_error(take_a_record, reader.get()));
    EXPECT_FALSE(run_until_bus_error(take_a_record, reader.get())) << "a second bus error is caught too";
    close_archive_file(*reader);
}

// The stream buffer's read area starts on a page, so that the kernel's copy into it
// runs at full speed.
TEST(ArchiveReader, TheReadAreaIsPageAligned) {
    auto reader = std::make_unique<ArchiveReader>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reader->buffer().data() + CARRY_ROOM) % READ_BUFFER_ALIGNMENT, 0u);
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
        auto reader = std::make_unique<ArchiveReader>();
        reader->options.allowed_paths = way.allowed_paths;
        EXPECT_TRUE(open_archive_file(path.c_str(), way.reading, *reader));
        const long found = find_magic(*reader) ? static_cast<long>(reader->position()) : -1;
        close_archive_file(*reader);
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
