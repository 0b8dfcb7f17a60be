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

// Where a range across the window's end is put together: the stream buffer's read
// area, which the mapped path has no other use for, and which the check of a window
// past 4 GiB (reading into the buffer's first granule) leaves alone.
constexpr std::size_t JOINED_RANGE_AT = CARRY_ROOM;
static_assert(CARRY_ROOM >= 65536, "the largest mapping granularity lies before the joined range");

// The listing takes each header from a mapping and passes the packed data by
// arithmetic, touching a page or so per track. Where the page cache holds the file
// in large folios, one fault maps a folio and the mapping is by far the fastest way;
// where it holds the file page by page (as a file just written in small writes), a
// header costs a fault, several times what a positioned read of it costs (see
// doc/performance.md). So after each FAULT_LOOK_SPAN bytes of the file the listing
// compares the faults it met meanwhile with the ranges it took, and reads each
// header with a positioned read from there on where more than one range in
// RANGES_PER_FAULT_KEPT cost a fault.
constexpr std::uint64_t FAULT_LOOK_SPAN = 16 * 1024 * 1024;
constexpr std::uint64_t RANGES_PER_FAULT_KEPT = 4;
constexpr std::uint64_t NEVER = UINT64_MAX;

// The position rounded down to the start of the large folio of the page cache that
// holds it (the folio's size, a power of two, asked of the system once).
std::uint64_t start_of_folio(std::uint64_t position) {
    static const std::uint64_t folio_size = large_folio_size();
    return position & ~(folio_size - 1);
}

}  // namespace

// The steps the reader's functions share; as a part of ArchiveReader they may change its state.
struct ArchiveReader::Steps {
    // True when the first page of the window holds what a read of the same bytes gives.
    static bool window_holds_the_file(ArchiveReader& reader) {
        const std::size_t length = std::min(reader.window_length_, mapping_granularity());
        return read_at(reader.descriptor_, reader.window_at_, reader.bytes_, length) == length &&
               std::memcmp(reader.window_, reader.bytes_, length) == 0;
    }

    // Keeps the listing on the mapping where its faults since the last look paid, and
    // leaves it for positioned reads from the position on where they did not (see
    // FAULT_LOOK_SPAN).
    static void look_at_faults(ArchiveReader& reader) {
        const std::uint64_t faults_now = page_faults_so_far();
        const std::uint64_t faults = faults_now - reader.faults_at_look_;
        if (faults * RANGES_PER_FAULT_KEPT > reader.ranges_taken_) {
            unmap(reader.window_, reader.window_length_);
            reader.window_ = nullptr;
            reader.window_length_ = 0;
            reader.path_ = ReadingPath::positioned;
            reader.look_at_faults_at_ = NEVER;
            return;
        }
        reader.look_at_faults_at_ = reader.position_ + FAULT_LOOK_SPAN;
        reader.faults_at_look_ = faults_now;
        reader.ranges_taken_ = 0;
    }

    // Leaves the mapping for the streamed path from the position on. False when the
    // file cannot be read from there.
    static bool stream_from_position(ArchiveReader& reader) {
        unmap(reader.window_, reader.window_length_);
        reader.window_ = nullptr;
        reader.window_length_ = 0;
        reader.path_ = ReadingPath::streamed;
        reader.next_ = CARRY_ROOM;
        reader.end_ = CARRY_ROOM;
        return seek_to(reader.descriptor_, reader.position_);
    }

    // Maps the window that holds the file's byte `from`: the slice of the file from the
    // multiple of the window size at or below it, as far as the file goes. A later
    // window takes the place of the one before, so that moving it costs one system call
    // and it keeps the first one's distance from a large folio. False when the mapping
    // fails. May leave the mapped path for the streamed one (see MAPPING_OFFSETS_MAY_BE_CUT).
    static bool move_window(ArchiveReader& reader, std::uint64_t from) {
        const std::size_t window_size = reader.options.window_size;
        assert(window_size >= CARRY_ROOM && window_size % mapping_granularity() == 0);
        const std::uint64_t at = from - from % window_size;
        const std::uint64_t left = reader.size_at_open_ - at;
        const std::size_t length = left < window_size ? static_cast<std::size_t>(left) : window_size;
        if (reader.window_ == nullptr) {
            reader.window_ = map_for_reading(reader.descriptor_, at, length);
        } else if (!remap_for_reading(reader.window_, reader.window_length_, reader.descriptor_, at, length)) {
            reader.window_ = nullptr;
        }
        reader.window_at_ = at;
        reader.held_from_ = at;
        reader.window_length_ = reader.window_ != nullptr ? length : 0;
        if (reader.window_ == nullptr) {
            return false;
        }
        if (MAPPING_OFFSETS_MAY_BE_CUT && at >= FOUR_GIB && !reader.window_past_4_gib_checked_) {
            reader.window_past_4_gib_checked_ = true;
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
    static void give_back_pages_behind(ArchiveReader& reader) {
        const std::uint64_t keep_from = start_of_folio(reader.position_);
        if (keep_from > reader.held_from_) {
            give_back_mapped_pages(reader.window_ + (reader.held_from_ - reader.window_at_),
                                   static_cast<std::size_t>(keep_from - reader.held_from_));
            reader.held_from_ = keep_from;
        }
    }

    // The `count` bytes at the position (no more than the file holds from there and at
    // most CARRY_ROOM) as one range: in the window, moved on where it ends before them,
    // or put together from this window and the next, so that windows never overlap.
    // Null when a mapping fails or the reader left the mapped path for the streamed one.
    static const unsigned char* mapped_range(ArchiveReader& reader, std::size_t count) {
        const std::uint64_t window_end = reader.window_at_ + reader.window_length_;
        if (reader.position_ + count <= window_end) {
            give_back_pages_behind(reader);
            return reader.window_ + (reader.position_ - reader.window_at_);
        }
        if (reader.position_ >= window_end) {
            if (!move_window(reader, reader.position_) || reader.path_ != ReadingPath::mapped) {
                return nullptr;
            }
            return reader.window_ + (reader.position_ - reader.window_at_);
        }
        unsigned char* joined = reader.bytes_ + JOINED_RANGE_AT;
        const auto in_this_window = static_cast<std::size_t>(window_end - reader.position_);
        std::memcpy(joined, reader.window_ + (reader.position_ - reader.window_at_), in_this_window);
        if (!move_window(reader, window_end) || reader.path_ != ReadingPath::mapped) {
            return nullptr;
        }
        std::memcpy(joined + in_this_window, reader.window_, count - in_this_window);
        return joined;
    }

    // Moves what is left of the stream buffer in front of the read area and reads once
    // into what follows it. False at the end of the archive or on a read error. A file
    // whose size is known ends there, as on a mapping: no read looks for its end, and
    // bytes appended while it is read are not the archive's.
    static bool refill(ArchiveReader& reader) {
        const std::size_t left = reader.end_ - reader.next_;
        const std::uint64_t read_up_to = reader.position_ + left;
        if (reader.size_at_open_ > 0 && read_up_to >= reader.size_at_open_) {
            reader.reached_end_ = true;
            return false;
        }
        if (reader.end_ == sizeof reader.bytes_ || reader.next_ >= CARRY_ROOM) {
            // The tail moves in front of the read area, so that a file read from its
            // start in whole reads is always read into page-aligned memory.
            std::memmove(reader.bytes_ + CARRY_ROOM - left, reader.bytes_ + reader.next_, left);
            reader.next_ = CARRY_ROOM - left;
            reader.end_ = CARRY_ROOM;
        }
        const std::size_t room = sizeof reader.bytes_ - reader.end_;
        std::size_t wanted = read_up_to < STREAM_READ_SIZE ? std::min(room, FIRST_READS_SIZE) : room;
        if (reader.size_at_open_ > 0) {
            wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, reader.size_at_open_ - read_up_to));
        }
        const std::int64_t got = read_some(reader.descriptor_, reader.bytes_ + reader.end_, wanted);
        if (got <= 0) {
            reader.read_failed_ = got < 0;
            reader.reached_end_ = true;
            return false;
        }
        reader.end_ += static_cast<std::size_t>(got);
        return true;
    }

    // Past the end of a file that shrank, the rest of its last page reads as zeros
    // instead of faulting, so a mapped range that ends in a zero byte may not be the
    // file's: of the `count` bytes at the position, how many the file holds now. One
    // look at the file's size for one range in 256 on average.
    static std::size_t bytes_still_held(const ArchiveReader& reader, std::size_t count) {
        FileFacts now{};
        if (!file_facts(reader.descriptor_, now) || now.size >= reader.position_ + count) {
            return count;
        }
        return now.size > reader.position_ ? static_cast<std::size_t>(now.size - reader.position_) : 0;
    }

    static std::size_t left_in_file(const ArchiveReader& reader, std::size_t count) {
        const std::uint64_t left = reader.size_at_open_ - reader.position_;
        return left < count ? static_cast<std::size_t>(left) : count;
    }
};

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
    reader.descriptor_ = descriptor;
    reader.position_ = 0;
    reader.read_failed_ = false;
    reader.reached_end_ = false;
    reader.next_ = CARRY_ROOM;
    reader.end_ = CARRY_ROOM;
    reader.window_ = nullptr;
    reader.window_length_ = 0;
    reader.window_past_4_gib_checked_ = false;
    reader.look_at_faults_at_ = NEVER;
    reader.ranges_taken_ = 0;
    reader.reading_ = reading;
    // A regular file of size 0 may still hold bytes (files under /proc): it is read.
    reader.size_at_open_ = facts.size;
    reader.path_ = ReadingPath::streamed;
    if (facts.size > 0) {
        if (reader.options.allowed_paths == AllowedPaths::mapped_where_possible &&
            ArchiveReader::Steps::move_window(reader, 0)) {
            reader.path_ = ReadingPath::mapped;
            if (reading == TrackReading::headers_only) {
                reader.look_at_faults_at_ = FAULT_LOOK_SPAN;
                reader.faults_at_look_ = page_faults_so_far();
            }
        } else if (reading == TrackReading::headers_only) {
            reader.path_ = ReadingPath::positioned;
        }
    }
}

std::size_t take_bytes(ArchiveReader& reader, std::size_t count, const unsigned char*& bytes) {
    switch (reader.path_) {
    case ReadingPath::mapped: {
        if (reader.position_ >= reader.look_at_faults_at_) {
            ArchiveReader::Steps::look_at_faults(reader);
            if (reader.path_ != ReadingPath::mapped) {
                return take_bytes(reader, count, bytes);
            }
        }
        ++reader.ranges_taken_;
        const std::size_t got = ArchiveReader::Steps::left_in_file(reader, count);
        bytes = ArchiveReader::Steps::mapped_range(reader, got);
        if (bytes == nullptr) {
            if (reader.path_ == ReadingPath::streamed) {
                return take_bytes(reader, count, bytes);
            }
            reader.read_failed_ = true;
            reader.reached_end_ = true;
            return 0;
        }
        // Past a new end within the last page a mapping reads zeros: the listing,
        // which checks no CRC, would show them as the file's. The check's CRCs fail on
        // them, and its look at the size after the walk gives 17, so the check is
        // spared reading each range's last byte before its sum.
        const bool unchecked = reader.reading_ == TrackReading::headers_only && got > 0 && bytes[got - 1] == 0;
        const std::size_t held = unchecked ? ArchiveReader::Steps::bytes_still_held(reader, got) : got;
        reader.position_ += held;
        reader.reached_end_ = held < count;
        return held;
    }
    case ReadingPath::positioned: {
        const std::size_t got = read_at(reader.descriptor_, reader.position_, reader.bytes_,
                                        ArchiveReader::Steps::left_in_file(reader, count));
        bytes = reader.bytes_;
        reader.position_ += got;
        reader.reached_end_ = got < count;
        return got;
    }
    case ReadingPath::streamed:
        break;
    }
    while (reader.end_ - reader.next_ < count && ArchiveReader::Steps::refill(reader)) {
    }
    const std::size_t got = std::min(count, reader.end_ - reader.next_);
    bytes = reader.bytes_ + reader.next_;
    reader.next_ += got;
    reader.position_ += got;
    return got;
}

std::size_t skip_bytes(ArchiveReader& reader, std::size_t count) {
    if (reader.path_ != ReadingPath::streamed) {
        const std::size_t got = ArchiveReader::Steps::left_in_file(reader, count);
        reader.position_ += got;
        reader.reached_end_ = got < count;
        return got;
    }
    std::size_t skipped = 0;
    while (skipped < count && (reader.next_ < reader.end_ || ArchiveReader::Steps::refill(reader))) {
        const std::size_t now = std::min(count - skipped, reader.end_ - reader.next_);
        reader.next_ += now;
        skipped += now;
    }
    reader.position_ += skipped;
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
    const bool ended_early = reader.reached_end_ && reader.position_ < reader.size_at_open_;
    // A read hands out only bytes the file held when it was read, so only reads that
    // ended early can mean a cut; a mapping hands out zeros past a new end within its
    // last page, so after a walk over one the size is always looked at.
    if (reader.size_at_open_ == 0 || (reader.path_ != ReadingPath::mapped && !ended_early)) {
        return false;
    }
    FileFacts now{};
    if (!file_facts(reader.descriptor_, now)) {
        return false;
    }
    if (now.size < reader.position_) {
        return true;
    }
    if (!ended_early) {
        return false;
    }
    // The reads ended early. A file that still has its size and still holds nothing
    // where they ended is a pseudo-file whose size is not its length (an attribute
    // under /sys): what it gave is all it holds. Anything else was cut while it was read.
    unsigned char probe = 0;
    return now.size < reader.size_at_open_ || read_at(reader.descriptor_, reader.position_, &probe, 1) != 0;
}

bool run_walk(const ArchiveReader& reader, void (*walk)(void* context), void* context) {
    if (reader.path_ != ReadingPath::mapped) {
        walk(context);
        return true;
    }
    return run_until_bus_error(walk, context);
}

void close_archive_file(ArchiveReader& reader) {
    if (reader.window_ != nullptr) {
        unmap(reader.window_, reader.window_length_);
        reader.window_ = nullptr;
    }
    if (reader.descriptor_ >= 0) {
        close_file(reader.descriptor_);
        reader.descriptor_ = -1;
    }
}
