// SPDX-License-Identifier: MIT
#include "archive_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform.h"

namespace {

// A 32-bit process hands a mapping's offset to the system through a call of its own,
// and qemu-user 7.2 cuts that offset to 32 bits there: it maps the file's first pages
// in place of those past 4 GiB. So in a 32-bit build the first window at or past
// 4 GiB is compared once with a read of the same bytes, and where they differ the
// rest of the file is read instead.
constexpr bool MAPPING_OFFSETS_MAY_BE_CUT = sizeof(std::size_t) < sizeof(std::uint64_t);
constexpr std::uint64_t FOUR_GIB = std::uint64_t{1} << 32;

// True when the first page of the window holds what a read of the same bytes gives.
bool window_holds_the_file(ArchiveReader& reader) {
    const std::size_t length = std::min(reader.window_length, mapping_granularity());
    return read_at(reader.descriptor, reader.window_at, reader.bytes, length) == length &&
           std::memcmp(reader.window, reader.bytes, length) == 0;
}

// Leaves the mapping for the streamed path from the position on. False when the
// file cannot be read from there.
bool stream_from_position(ArchiveReader& reader) {
    unmap(reader.window, reader.window_length);
    reader.window = nullptr;
    reader.window_length = 0;
    reader.path = ReadingPath::streamed;
    reader.next = CARRY_ROOM;
    reader.end = CARRY_ROOM;
    return seek_to(reader.descriptor, reader.position);
}

// Maps the window that holds the file's byte `from`: the slice of the file from the
// multiple of the window size at or below it, as far as the file goes. A later
// window takes the place of the one before, so that moving it costs one system call
// and it keeps the first one's distance from a large folio. False when the mapping
// fails. May leave the mapped path for the streamed one (see MAPPING_OFFSETS_MAY_BE_CUT).
bool move_window(ArchiveReader& reader, std::uint64_t from) {
    const std::size_t window_size = reader.options.window_size;
    assert(window_size >= CARRY_ROOM && window_size % mapping_granularity() == 0);
    const std::uint64_t at = from - from % window_size;
    const std::uint64_t left = reader.size_at_open - at;
    const std::size_t length = left < window_size ? static_cast<std::size_t>(left) : window_size;
    if (reader.window == nullptr) {
        reader.window = map_for_reading(reader.descriptor, at, length);
    } else if (!remap_for_reading(reader.window, reader.window_length, reader.descriptor, at, length)) {
        reader.window = nullptr;
    }
    reader.window_at = at;
    reader.held_from = at;
    reader.window_length = reader.window != nullptr ? length : 0;
    if (reader.window == nullptr) {
        return false;
    }
    if (MAPPING_OFFSETS_MAY_BE_CUT && at >= FOUR_GIB && !reader.window_past_4_gib_checked) {
        reader.window_past_4_gib_checked = true;
        if (!window_holds_the_file(reader)) {
            return stream_from_position(reader);
        }
    }
    return true;
}

// The window's pages before the large folio that holds the position go back as the
// walk passes them, so the process holds a folio or two of the file whatever the
// window's size: memory stays low, and the window, whose move costs a system call,
// stays large.
void give_back_pages_behind(ArchiveReader& reader) {
    const std::uint64_t keep_from = reader.position - reader.position % LARGE_FOLIO_SIZE;
    if (keep_from > reader.held_from) {
        give_back_mapped_pages(reader.window + (reader.held_from - reader.window_at),
                               static_cast<std::size_t>(keep_from - reader.held_from));
        reader.held_from = keep_from;
    }
}

// Where a range across the window's end is put together: the stream buffer's read
// area, which the mapped path has no other use for, and which the check of a window
// past 4 GiB (reading into the buffer's first granule) leaves alone.
constexpr std::size_t JOINED_RANGE_AT = CARRY_ROOM;
static_assert(CARRY_ROOM >= 65536, "the largest mapping granularity lies before the joined range");

// The `count` bytes at the position (no more than the file holds from there and at
// most CARRY_ROOM) as one range: in the window, moved on where it ends before them,
// or put together from this window and the next, so that windows never overlap.
// Null when a mapping fails or the reader left the mapped path for the streamed one.
const unsigned char* mapped_range(ArchiveReader& reader, std::size_t count) {
    const std::uint64_t window_end = reader.window_at + reader.window_length;
    if (reader.position + count <= window_end) {
        give_back_pages_behind(reader);
        return reader.window + (reader.position - reader.window_at);
    }
    if (reader.position >= window_end) {
        if (!move_window(reader, reader.position) || reader.path != ReadingPath::mapped) {
            return nullptr;
        }
        return reader.window + (reader.position - reader.window_at);
    }
    unsigned char* joined = reader.bytes + JOINED_RANGE_AT;
    const auto in_this_window = static_cast<std::size_t>(window_end - reader.position);
    std::memcpy(joined, reader.window + (reader.position - reader.window_at), in_this_window);
    if (!move_window(reader, window_end) || reader.path != ReadingPath::mapped) {
        return nullptr;
    }
    std::memcpy(joined + in_this_window, reader.window, count - in_this_window);
    return joined;
}

// Moves what is left of the stream buffer in front of the read area and reads once
// into what follows it. False at the end of the archive or on a read error. A file
// whose size is known ends there, as on a mapping: no read looks for its end, and
// bytes appended while it is read are not the archive's.
bool refill(ArchiveReader& reader) {
    const std::size_t left = reader.end - reader.next;
    const std::uint64_t read_up_to = reader.position + left;
    if (reader.size_at_open > 0 && read_up_to >= reader.size_at_open) {
        reader.reached_end = true;
        return false;
    }
    if (reader.end == sizeof reader.bytes || reader.next >= CARRY_ROOM) {
        // The tail moves in front of the read area, so that a file read from its
        // start in whole reads is always read into page-aligned memory.
        std::memmove(reader.bytes + CARRY_ROOM - left, reader.bytes + reader.next, left);
        reader.next = CARRY_ROOM - left;
        reader.end = CARRY_ROOM;
    }
    const std::size_t room = sizeof reader.bytes - reader.end;
    std::size_t wanted = read_up_to < STREAM_READ_SIZE ? std::min(room, FIRST_READS_SIZE) : room;
    if (reader.size_at_open > 0) {
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, reader.size_at_open - read_up_to));
    }
    const std::int64_t got = read_some(reader.descriptor, reader.bytes + reader.end, wanted);
    if (got <= 0) {
        reader.read_failed = got < 0;
        reader.reached_end = true;
        return false;
    }
    reader.end += static_cast<std::size_t>(got);
    return true;
}

// Past the end of a file that shrank, the rest of its last page reads as zeros
// instead of faulting, so a mapped range that ends in a zero byte may not be the
// file's: of the `count` bytes at the position, how many the file holds now. One
// look at the file's size for one range in 256 on average.
std::size_t bytes_still_held(const ArchiveReader& reader, std::size_t count) {
    FileFacts now{};
    if (!file_facts(reader.descriptor, now) || now.size >= reader.position + count) {
        return count;
    }
    return now.size > reader.position ? static_cast<std::size_t>(now.size - reader.position) : 0;
}

std::size_t left_in_file(const ArchiveReader& reader, std::size_t count) {
    const std::uint64_t left = reader.size_at_open - reader.position;
    return left < count ? static_cast<std::size_t>(left) : count;
}

}  // namespace

bool open_archive_file(const char* path, TrackReading reading, ArchiveReader& reader) {
    const int descriptor = open_read_only(path);
    if (descriptor < 0) {
        return false;
    }
    FileFacts facts{};
    if (!file_facts(descriptor, facts) || facts.directory) {
        close_file(descriptor);
        return false;
    }
    start_reading_archive(descriptor, facts, reading, reader);
    return true;
}

void start_reading_archive(int descriptor, const FileFacts& facts, TrackReading reading, ArchiveReader& reader) {
    reader.descriptor = descriptor;
    reader.position = 0;
    reader.read_failed = false;
    reader.reached_end = false;
    reader.next = CARRY_ROOM;
    reader.end = CARRY_ROOM;
    reader.window = nullptr;
    reader.window_length = 0;
    reader.window_past_4_gib_checked = false;
    reader.reading = reading;
    // A regular file of size 0 may still hold bytes (files under /proc): it is read.
    reader.size_at_open = facts.size;
    reader.path = ReadingPath::streamed;
    if (facts.size > 0) {
        if (reader.options.allowed_paths == AllowedPaths::mapped_where_possible && move_window(reader, 0)) {
            reader.path = ReadingPath::mapped;
        } else if (reading == TrackReading::headers_only) {
            reader.path = ReadingPath::positioned;
        }
    }
}

std::size_t take_bytes(ArchiveReader& reader, std::size_t count, const unsigned char*& bytes) {
    switch (reader.path) {
    case ReadingPath::mapped: {
        const std::size_t got = left_in_file(reader, count);
        bytes = mapped_range(reader, got);
        if (bytes == nullptr) {
            if (reader.path == ReadingPath::streamed) {
                return take_bytes(reader, count, bytes);
            }
            reader.read_failed = true;
            reader.reached_end = true;
            return 0;
        }
        // Past a new end within the last page a mapping reads zeros: the listing,
        // which checks no CRC, would show them as the file's. The check's CRCs fail on
        // them, and its look at the size after the walk gives 17, so the check is
        // spared reading each range's last byte before its sum.
        const bool unchecked = reader.reading == TrackReading::headers_only && got > 0 && bytes[got - 1] == 0;
        const std::size_t held = unchecked ? bytes_still_held(reader, got) : got;
        reader.position += held;
        reader.reached_end = held < count;
        return held;
    }
    case ReadingPath::positioned: {
        const std::size_t got = read_at(reader.descriptor, reader.position, reader.bytes, left_in_file(reader, count));
        bytes = reader.bytes;
        reader.position += got;
        reader.reached_end = got < count;
        return got;
    }
    case ReadingPath::streamed:
        break;
    }
    while (reader.end - reader.next < count && refill(reader)) {
    }
    const std::size_t got = std::min(count, reader.end - reader.next);
    bytes = reader.bytes + reader.next;
    reader.next += got;
    reader.position += got;
    return got;
}

std::size_t skip_bytes(ArchiveReader& reader, std::size_t count) {
    if (reader.path != ReadingPath::streamed) {
        const std::size_t got = left_in_file(reader, count);
        reader.position += got;
        reader.reached_end = got < count;
        return got;
    }
    std::size_t skipped = 0;
    while (skipped < count && (reader.next < reader.end || refill(reader))) {
        const std::size_t now = std::min(count - skipped, reader.end - reader.next);
        reader.next += now;
        skipped += now;
    }
    reader.position += skipped;
    return skipped;
}

bool find_magic(ArchiveReader& reader) {
    for (std::size_t offset = 0; offset <= LAST_MAGIC_OFFSET; offset += MAGIC_SIZE) {
        const unsigned char* group = nullptr;
        if (take_bytes(reader, MAGIC_SIZE, group) != MAGIC_SIZE) {
            return false;
        }
        if (std::memcmp(group, ARCHIVE_MAGIC, MAGIC_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

bool file_shrank(ArchiveReader& reader) {
    const bool ended_early = reader.reached_end && reader.position < reader.size_at_open;
    // A read hands out only bytes the file held when it was read, so only reads that
    // ended early can mean a cut; a mapping hands out zeros past a new end within its
    // last page, so after a walk over one the size is always looked at.
    if (reader.size_at_open == 0 || (reader.path != ReadingPath::mapped && !ended_early)) {
        return false;
    }
    FileFacts now{};
    if (!file_facts(reader.descriptor, now)) {
        return false;
    }
    if (now.size < reader.position) {
        return true;
    }
    if (!ended_early) {
        return false;
    }
    // The reads ended early. A file that still has its size and still holds nothing
    // where they ended is a pseudo-file whose size is not its length (an attribute
    // under /sys): what it gave is all it holds. Anything else was cut while it was read.
    unsigned char probe = 0;
    return now.size < reader.size_at_open || read_at(reader.descriptor, reader.position, &probe, 1) != 0;
}

bool run_walk(const ArchiveReader& reader, void (*walk)(void* context), void* context) {
    if (reader.path != ReadingPath::mapped) {
        walk(context);
        return true;
    }
    return run_until_bus_error(walk, context);
}

void close_archive_file(ArchiveReader& reader) {
    if (reader.window != nullptr) {
        unmap(reader.window, reader.window_length);
        reader.window = nullptr;
    }
    if (reader.descriptor >= 0) {
        close_file(reader.descriptor);
        reader.descriptor = -1;
    }
}
