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

// Whether `records` are numbered one after the other with one unpacked length.
bool in_sequence(std::span<const TrackEvidence> records) {
    for (std::size_t index = 1; index < records.size(); ++index) {
        if (records[index].number != static_cast<std::uint16_t>(records[0].number + index) ||
            records[index].Ulength != records[0].Ulength) {
            return false;
        }
    }
    return true;
}

}  // namespace

TrackEvidence evidence_of(const TrackHeader& track) {
    return TrackEvidence{static_cast<std::uint16_t>(track.track_number), track.Ulength, track.USUM};
}

PackedRecords keep_records(EvidenceStore& store, std::span<const TrackEvidence> records) {
    if (records.empty()) {
        return PackedRecords{nullptr, 0, 0, true};
    }
    const bool sequence = in_sequence(records);
    const std::size_t words = sequence ? records.size() : 3 * records.size();
    if (store.blocks.empty() || store.used_in_last + words > WORDS_PER_BLOCK) {
        // Left as it comes: only the words written are touched, so a block's unused
        // end takes no memory.
        store.blocks.push_back(std::unique_ptr<std::uint16_t[]>(new std::uint16_t[WORDS_PER_BLOCK]));
        store.used_in_last = 0;
    }
    std::uint16_t* const kept = store.blocks.back().get() + store.used_in_last;
    store.used_in_last += words;
    if (sequence) {
        for (std::size_t index = 0; index < records.size(); ++index) {
            kept[index] = records[index].USUM;
        }
    } else {
        for (std::size_t index = 0; index < records.size(); ++index) {
            kept[3 * index] = records[index].number;
            kept[3 * index + 1] = records[index].Ulength;
            kept[3 * index + 2] = records[index].USUM;
        }
    }
    return PackedRecords{kept, records[0].number, records[0].Ulength, sequence};
}
