// SPDX-License-Identifier: MIT
#include "archive_reader.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

namespace {

// Maps the window that holds [position, position + count), as far as the file goes.
// False when the mapping fails.
bool move_window(ArchiveReadBuffer& buffer, std::size_t count) {
    if (buffer.window != nullptr) {
        unmap(buffer.window, buffer.window_length);
        buffer.window = nullptr;
    }
    const std::uint64_t granularity = mapping_granularity();
    const std::uint64_t at = buffer.position - buffer.position % granularity;
    const std::uint64_t left = buffer.size_at_open - at;
    const std::size_t length = left < MAPPING_WINDOW_SIZE ? static_cast<std::size_t>(left) : MAPPING_WINDOW_SIZE;
    if (length < buffer.position - at + count) {
        return false;
    }
    buffer.window = map_for_reading(buffer.descriptor, at, length);
    buffer.window_at = at;
    buffer.window_length = buffer.window != nullptr ? length : 0;
    return buffer.window != nullptr;
}

// Moves what is left of the stream buffer in front of the read area and reads once
// into what follows it. False at the end of the file or on a read error.
bool refill(ArchiveReadBuffer& buffer) {
    const std::size_t left = buffer.end - buffer.next;
    if (buffer.end == sizeof buffer.bytes || buffer.next >= CARRY_ROOM) {
        // The tail moves in front of the read area, so that a file read from its
        // start in whole reads is always read into page-aligned memory.
        std::memmove(buffer.bytes + CARRY_ROOM - left, buffer.bytes + buffer.next, left);
        buffer.next = CARRY_ROOM - left;
        buffer.end = CARRY_ROOM;
    }
    const std::size_t room = sizeof buffer.bytes - buffer.end;
    const bool early = buffer.position + (buffer.end - buffer.next) < STREAM_READ_SIZE;
    const std::size_t wanted = early ? std::min(room, FIRST_READS_SIZE) : room;
    const std::int64_t got = read_some(buffer.descriptor, buffer.bytes + buffer.end, wanted);
    if (got <= 0) {
        buffer.read_failed = got < 0;
        buffer.reached_end = true;
        return false;
    }
    buffer.end += static_cast<std::size_t>(got);
    return true;
}

// Past the end of a file that shrank, the rest of its last page reads as zeros
// instead of faulting, so a mapped range that ends in a zero byte may not be the
// file's: of the `count` bytes at the position, how many the file holds now. One
// look at the file's size for one range in 256 on average.
std::size_t bytes_still_held(const ArchiveReadBuffer& buffer, std::size_t count) {
    FileFacts now{};
    if (!file_facts(buffer.descriptor, now) || now.size >= buffer.position + count) {
        return count;
    }
    return now.size > buffer.position ? static_cast<std::size_t>(now.size - buffer.position) : 0;
}

std::size_t left_in_file(const ArchiveReadBuffer& buffer, std::size_t count) {
    const std::uint64_t left = buffer.size_at_open - buffer.position;
    return left < count ? static_cast<std::size_t>(left) : count;
}

}  // namespace

bool open_archive_file(const char* path, TrackReading reading, ArchiveReadBuffer& buffer) {
    buffer.descriptor = open_read_only(path);
    if (buffer.descriptor < 0) {
        return false;
    }
    FileFacts facts{};
    if (!file_facts(buffer.descriptor, facts) || facts.directory) {
        close_file(buffer.descriptor);
        buffer.descriptor = -1;
        return false;
    }
    buffer.position = 0;
    buffer.read_failed = false;
    buffer.reached_end = false;
    buffer.next = CARRY_ROOM;
    buffer.end = CARRY_ROOM;
    buffer.window = nullptr;
    buffer.window_length = 0;
    // A regular file of size 0 may still hold bytes (files under /proc): it is read.
    buffer.size_at_open = facts.size;
    buffer.path = ReadingPath::streamed;
    if (facts.size > 0) {
        if (buffer.allowed == ReadingPaths::mapped_where_possible && move_window(buffer, 0)) {
            buffer.path = ReadingPath::mapped;
        } else if (reading == TrackReading::headers_only) {
            buffer.path = ReadingPath::positioned;
        }
    }
    return true;
}

std::size_t take_bytes(ArchiveReadBuffer& buffer, std::size_t count, const unsigned char*& bytes) {
    switch (buffer.path) {
    case ReadingPath::mapped: {
        const std::size_t got = left_in_file(buffer, count);
        if (buffer.position + got > buffer.window_at + buffer.window_length && !move_window(buffer, got)) {
            buffer.read_failed = true;
            buffer.reached_end = true;
            return 0;
        }
        bytes = buffer.window + (buffer.position - buffer.window_at);
        const std::size_t held = got > 0 && bytes[got - 1] == 0 ? bytes_still_held(buffer, got) : got;
        buffer.position += held;
        buffer.reached_end = held < count;
        return held;
    }
    case ReadingPath::positioned: {
        const std::size_t got = read_at(buffer.descriptor, buffer.position, buffer.bytes, count);
        bytes = buffer.bytes;
        buffer.position += got;
        buffer.reached_end = got < count;
        return got;
    }
    case ReadingPath::streamed:
        break;
    }
    while (buffer.end - buffer.next < count && refill(buffer)) {
    }
    const std::size_t got = std::min(count, buffer.end - buffer.next);
    bytes = buffer.bytes + buffer.next;
    buffer.next += got;
    buffer.position += got;
    return got;
}

std::size_t skip_bytes(ArchiveReadBuffer& buffer, std::size_t count) {
    if (buffer.path != ReadingPath::streamed) {
        const std::size_t got = left_in_file(buffer, count);
        buffer.position += got;
        buffer.reached_end = got < count;
        return got;
    }
    std::size_t skipped = 0;
    while (skipped < count && (buffer.next < buffer.end || refill(buffer))) {
        const std::size_t now = std::min(count - skipped, buffer.end - buffer.next);
        buffer.next += now;
        skipped += now;
    }
    buffer.position += skipped;
    return skipped;
}

bool find_magic(ArchiveReadBuffer& buffer) {
    for (std::size_t offset = 0; offset <= LAST_MAGIC_OFFSET; offset += MAGIC_SIZE) {
        const unsigned char* group = nullptr;
        if (take_bytes(buffer, MAGIC_SIZE, group) != MAGIC_SIZE) {
            return false;
        }
        if (std::memcmp(group, ARCHIVE_MAGIC, MAGIC_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

bool file_shrank(ArchiveReadBuffer& buffer) {
    if (buffer.size_at_open == 0) {
        return false;
    }
    FileFacts now{};
    if (!file_facts(buffer.descriptor, now)) {
        return false;
    }
    return now.size < buffer.position || (buffer.reached_end && buffer.position < buffer.size_at_open);
}

void close_archive_file(ArchiveReadBuffer& buffer) {
    if (buffer.window != nullptr) {
        unmap(buffer.window, buffer.window_length);
        buffer.window = nullptr;
    }
    if (buffer.descriptor >= 0) {
        close_file(buffer.descriptor);
        buffer.descriptor = -1;
    }
}
