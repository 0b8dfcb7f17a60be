// SPDX-License-Identifier: MIT
#include "duplicate_evidence.h"

#include <algorithm>
#include <memory>

namespace {

// Words per block of the store: 384 KiB, small beside a collection's records and
// large enough that the blocks' own list stays short and an archive's records at
// a block's end leave at most a sixteenth of it unused.
constexpr std::size_t WORDS_PER_BLOCK = 196608;
static_assert(WORDS_PER_BLOCK >= 16 * 3 * MAX_KEPT_RECORDS);

// Records packed in one turn of the loop that keeps tracks in sequence.
constexpr std::size_t RECORDS_AT_ONCE = 4;

// Room for `count` records (at least one) in `store`, kept 6 bytes each at most.
std::uint16_t* room_for_records(EvidenceStore& store, std::size_t count) {
    if (store.blocks.empty() || store.used_in_last + 3 * count > WORDS_PER_BLOCK) {
        // Left as it comes: only the words written are touched, so a block's unused
        // end takes no memory.
        store.blocks.push_back(std::unique_ptr<std::uint16_t[]>(new std::uint16_t[WORDS_PER_BLOCK]));
        store.used_in_last = 0;
    }
    return store.blocks.back().get() + store.used_in_last;
}

// Keeps the `count` records `record(index)` gives at `kept`, each record's three
// fields, and takes their room from `store`.
template <typename Record>
PackedRecords keep_out_of_sequence(EvidenceStore& store, std::uint16_t* kept, std::size_t count, Record record) {
    for (std::size_t index = 0; index < count; ++index) {
        const TrackEvidence next = record(index);
        kept[3 * index] = next.number;
        kept[3 * index + 1] = next.Ulength;
        kept[3 * index + 2] = next.USUM;
    }
    store.used_in_last += 3 * count;
    return PackedRecords{kept, 0, 0, false};
}

// The big-endian 16 bits at `at`.
std::uint16_t big_endian_16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

// The big-endian 32 bits at `at`.
std::uint32_t big_endian_32(const unsigned char* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | std::uint32_t{at[3]};
}

}  // namespace

TrackEvidence evidence_of(const TrackHeader& track) {
    return TrackEvidence{static_cast<std::uint16_t>(track.track_number), track.Ulength, track.USUM};
}

PackedRecords keep_records(EvidenceStore& store, std::span<const TrackEvidence> records) {
    if (records.empty()) {
        return PackedRecords{nullptr, 0, 0, true};
    }
    std::uint16_t* const kept = room_for_records(store, records.size());
    const TrackEvidence first = records[0];
    for (std::size_t index = 0; index < records.size(); ++index) {
        const TrackEvidence next = records[index];
        if (next.number != static_cast<std::uint16_t>(first.number + index) || next.Ulength != first.Ulength) {
            return keep_out_of_sequence(store, kept, records.size(), [records](std::size_t at) { return records[at]; });
        }
        kept[index] = next.USUM;
    }
    store.used_in_last += records.size();
    return PackedRecords{kept, first.number, first.Ulength, true};
}

PackedRecords keep_records_of_text(EvidenceStore& store, const unsigned char* text, std::size_t count) {
    if (count == 0) {
        return PackedRecords{nullptr, 0, 0, true};
    }
    std::uint16_t* const kept = room_for_records(store, count);
    // A record's number and unpacked length read as one word: in sequence, the
    // word of record `index` is the first's with `index` added to the number's
    // half, which wraps as the number's 16 bits do. The USUMs are kept as for
    // tracks in sequence meanwhile; where they are not, each record's three fields
    // go over them. Four records a turn take fewer steps a record than one.
    const std::uint32_t first = big_endian_32(text);
    std::uint32_t expected = first;
    std::uint32_t differs = 0;
    std::size_t next = 0;
    for (; next + RECORDS_AT_ONCE <= count; next += RECORDS_AT_ONCE) {
        for (std::size_t lane = 0; lane < RECORDS_AT_ONCE; ++lane) {
            const unsigned char* const record = text + (next + lane) * DISK_KEY_BYTES_PER_TRACK;
            differs |= big_endian_32(record) ^ (expected + static_cast<std::uint32_t>(lane << 16));
            kept[next + lane] = big_endian_16(record + 4);
        }
        expected += std::uint32_t{RECORDS_AT_ONCE} << 16;
    }
    for (; next < count; ++next) {
        const unsigned char* const record = text + next * DISK_KEY_BYTES_PER_TRACK;
        differs |= big_endian_32(record) ^ expected;
        expected += std::uint32_t{1} << 16;
        kept[next] = big_endian_16(record + 4);
    }
    if (differs != 0) {
        return keep_out_of_sequence(store, kept, count, [text](std::size_t index) {
            return record_of_text(text + index * DISK_KEY_BYTES_PER_TRACK);
        });
    }
    store.used_in_last += count;
    return PackedRecords{kept, static_cast<std::uint16_t>(first >> 16), static_cast<std::uint16_t>(first), true};
}
