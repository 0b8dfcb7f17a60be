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

// Keeps the `count` records `record(index)` gives, packed.
template <typename Record>
PackedRecords keep_packed(EvidenceStore& store, std::size_t count, Record record) {
    if (count == 0) {
        return PackedRecords{nullptr, 0, 0, true};
    }
    if (store.blocks.empty() || store.used_in_last + 3 * count > WORDS_PER_BLOCK) {
        // Left as it comes: only the words written are touched, so a block's unused
        // end takes no memory.
        store.blocks.push_back(std::unique_ptr<std::uint16_t[]>(new std::uint16_t[WORDS_PER_BLOCK]));
        store.used_in_last = 0;
    }
    std::uint16_t* const kept = store.blocks.back().get() + store.used_in_last;
    // One pass that keeps the USUMs alone, as for tracks in sequence, and finds whether
    // they are; where they are not, each record's three fields go over them.
    const TrackEvidence first = record(0);
    unsigned out_of_sequence = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const TrackEvidence next = record(index);
        out_of_sequence |= static_cast<unsigned>(next.number ^ static_cast<std::uint16_t>(first.number + index)) |
                           static_cast<unsigned>(next.Ulength ^ first.Ulength);
        kept[index] = next.USUM;
    }
    const bool sequence = out_of_sequence == 0;
    if (!sequence) {
        for (std::size_t index = 0; index < count; ++index) {
            const TrackEvidence next = record(index);
            kept[3 * index] = next.number;
            kept[3 * index + 1] = next.Ulength;
            kept[3 * index + 2] = next.USUM;
        }
    }
    store.used_in_last += sequence ? count : 3 * count;
    return PackedRecords{kept, first.number, first.Ulength, sequence};
}

}  // namespace

TrackEvidence evidence_of(const TrackHeader& track) {
    return TrackEvidence{static_cast<std::uint16_t>(track.track_number), track.Ulength, track.USUM};
}

PackedRecords keep_records(EvidenceStore& store, std::span<const TrackEvidence> records) {
    return keep_packed(store, records.size(), [records](std::size_t index) { return records[index]; });
}

PackedRecords keep_records_of_text(EvidenceStore& store, const unsigned char* text, std::size_t count) {
    return keep_packed(store, count,
                       [text](std::size_t index) { return record_of_text(text + index * DISK_KEY_BYTES_PER_TRACK); });
}
