// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "archive_layout.h"
#include "platform.h"

// The one way both programs read an archive: strictly forward, with fixed memory.
// A regular file is read through a read-only mapping, a window at a time; anything
// that cannot be mapped (a pipe, a FIFO, a device, a file under /proc, a mapping
// that fails) is read into a page-aligned buffer. Both give the same bytes, and
// both end a regular file where it ended when it was opened.

// Bytes a single read asks for on the streamed path. 1 MiB measured fastest on a
// page-cached file (see doc/performance.md); on a pipe a read returns what is there.
inline constexpr std::size_t STREAM_READ_SIZE = 1024 * 1024;
// The reads of a file's first STREAM_READ_SIZE bytes ask for this much: the first
// touch of each page of the buffer costs more than a larger read saves, so a small
// archive read in 1 MiB reads took a third longer than in 128 KiB reads.
inline constexpr std::size_t FIRST_READS_SIZE = 128 * 1024;
// Bytes of the file mapped at once by default, so that a 32-bit process walks files
// far beyond its address space. Each move of the window costs a system call; from
// 32 MiB on the moves no longer show (see doc/performance.md). Peak memory does not
// grow with it: the pages the walk has passed are given back.
inline constexpr std::size_t MAPPING_WINDOW_SIZE = 32 * 1024 * 1024;
// The page size the buffer is aligned to; the kernel copies into a page-aligned
// buffer several times faster than into one a few bytes off.
inline constexpr std::size_t READ_BUFFER_ALIGNMENT = 4096;
// Room before the read area for the unread tail of the previous read, so that a
// whole track record (header and the longest packed data, 65535 bytes) is always
// one contiguous range: 17 pages.
inline constexpr std::size_t CARRY_ROOM = 17 * READ_BUFFER_ALIGNMENT;
static_assert(CARRY_ROOM >= TRACK_HEADER_SIZE + 65535);

// Which ways of reading a program may use; the test builds force the streamed path
// to show that it gives the same results as the mapped one.
enum class AllowedPaths { mapped_where_possible, streamed_only };

// The way an open archive is being read.
enum class ReadingPath {
    mapped,      // windows of a mapping, moved forward
    streamed,    // large reads into the buffer, front to back
    positioned,  // one positioned read per item asked for, nothing read in between
};

// What a walk needs in order to go over packed data it does not look at.
enum class TrackReading {
    whole_records,  // every byte is looked at (the check)
    headers_only,   // only the headers; packed data is passed over (the listing)
};

// How a reader may read; set before open_archive_file, kept from one archive to the next.
struct ReaderOptions {
    AllowedPaths allowed_paths = AllowedPaths::mapped_where_possible;
    // Bytes mapped at once: the windows are the file's slices of this many bytes,
    // and a range across two of them is put together in the buffer. A multiple of
    // mapping_granularity(), and at least CARRY_ROOM, so that a range spans two at
    // most. Only tests set another, to move the window often over a small file.
    std::size_t window_size = MAPPING_WINDOW_SIZE;
};

// The reader of one archive at a time: its options, then the state of the open
// archive and its memory, which only the functions below change. Large (about 1 MiB):
// allocate it once (a static, or one per thread), never per archive.
class ArchiveReader {
public:
    ReaderOptions options;

    ReadingPath path() const { return path_; }
    // The file offset of the next byte handed out.
    std::uint64_t position() const { return position_; }
    // A regular file's size when it was opened, where it ends; else 0.
    std::uint64_t size_at_open() const { return size_at_open_; }
    // True when a read ended in an error rather than at the end.
    bool read_failed() const { return read_failed_; }
    // True when the end of the file (or of what could be read) was met.
    bool reached_end() const { return reached_end_; }
    // The mapped path's window over the file; empty on the other paths.
    std::span<const unsigned char> window() const { return {window_, window_length_}; }
    // The stream buffer, which the mapped path puts a range across two windows together in.
    std::span<const unsigned char> buffer() const { return bytes_; }

private:
    friend bool open_archive_file(const char* path, TrackReading reading, ArchiveReader& reader);
    friend void start_reading_archive(int descriptor, const FileFacts& facts, TrackReading reading,
                                      ArchiveReader& reader);
    friend std::size_t take_bytes(ArchiveReader& reader, std::size_t count, const unsigned char*& bytes);
    friend std::size_t skip_bytes(ArchiveReader& reader, std::size_t count);
    friend bool file_shrank(ArchiveReader& reader);
    friend bool run_walk(const ArchiveReader& reader, void (*walk)(void* context), void* context);
    friend void close_archive_file(ArchiveReader& reader);
    struct Steps;  // the steps those functions share, in archive_reader.cpp

    int descriptor_ = -1;
    ReadingPath path_ = ReadingPath::streamed;
    std::uint64_t position_ = 0;
    std::uint64_t size_at_open_ = 0;
    bool read_failed_ = false;
    bool reached_end_ = false;
    // The mapped path's window: `window_length_` bytes of the file from `window_at_`.
    const unsigned char* window_ = nullptr;
    std::uint64_t window_at_ = 0;
    std::size_t window_length_ = 0;
    std::uint64_t held_from_ = 0;             // the window's pages before this file offset were given back
    bool window_past_4_gib_checked_ = false;  // see move_window
    // The listing's looks at how its mapping faults (see look_at_faults): where the
    // next is, the faults met before the last, and the ranges taken since.
    std::uint64_t look_at_faults_at_ = UINT64_MAX;
    std::uint64_t faults_at_look_ = 0;
    std::uint64_t ranges_taken_ = 0;
    TrackReading reading_ = TrackReading::whole_records;  // the walk the archive was opened for
    // The streamed path: bytes_[next_, end_) are read and not yet handed out.
    std::size_t next_ = CARRY_ROOM;
    std::size_t end_ = CARRY_ROOM;
    alignas(READ_BUFFER_ALIGNMENT) unsigned char bytes_[CARRY_ROOM + STREAM_READ_SIZE];
};

// Opens `path` for a walk of the given kind and picks the reading path. False when
// it cannot be opened or is a directory (which holds no bytes of an archive).
bool open_archive_file(const char* path, TrackReading reading, ArchiveReader& reader);

// The same for a file the caller opened and looked at itself (`facts`, not a
// directory): picks the reading path. The reader owns `descriptor` from here on.
void start_reading_archive(int descriptor, const FileFacts& facts, TrackReading reading, ArchiveReader& reader);

// Hands out the next `count` bytes (at most CARRY_ROOM) as one contiguous range in
// `bytes` and moves past them. Returns how many there are: fewer than `count` only
// at the end of the file or after a read error (see ArchiveReader::read_failed()).
std::size_t take_bytes(ArchiveReader& reader, std::size_t count, const unsigned char*& bytes);

// Moves past the next `count` bytes without handing them out: by arithmetic on a
// mapped or positioned file, by reading them on a stream. Returns how many there were.
std::size_t skip_bytes(ArchiveReader& reader, std::size_t count);

// Reads from the start in 4-byte groups up to offset LAST_MAGIC_OFFSET. True with the
// reader right after the magic, false when it is not found.
bool find_magic(ArchiveReader& reader);

// True when the open file is a regular file now shorter than the bytes handed out
// from a mapping, or one whose bytes ended before the size it had when opened and
// that was cut meanwhile: what was read is not the whole archive. One look at the
// file's size after a mapping or reads that ended early, and then one more read where
// they ended; nothing after reads that gave the whole file.
bool file_shrank(ArchiveReader& reader);

// Runs `walk(context)` over the open archive: true when it returned, false when it
// touched a mapped page the file no longer holds (see run_until_bus_error). Only a
// mapping needs that guard, whose save of the signal mask costs a system call per
// archive; reads meet a cut file as a short read.
bool run_walk(const ArchiveReader& reader, void (*walk)(void* context), void* context);

// Unmaps and closes; the reader can open the next archive.
void close_archive_file(ArchiveReader& reader);
