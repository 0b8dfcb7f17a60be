// SPDX-License-Identifier: MIT
#include "duplicate_evidence.h"

#include <algorithm>
#include <memory>

namespace {

// Records per block of the store: 384 KiB, small beside a collection's records and
// large enough that the blocks' own list stays short and a room of MAX_KEPT_RECORDS
// at a block's end leaves at most a sixteenth of it unused.
constexpr std::size_t RECORDS_PER_BLOCK = 65536;
static_assert(RECORDS_PER_BLOCK >= 16 * MAX_KEPT_RECORDS);

}  // namespace

TrackEvidence evidence_of(const TrackHeader& track) {
    return TrackEvidence{static_cast<std::uint16_t>(track.track_number), track.Ulength, track.USUM};
}

TrackEvidence* room_for_records(EvidenceStore& store) {
    if (store.blocks.empty() || store.used_in_last + MAX_KEPT_RECORDS > RECORDS_PER_BLOCK) {
        // Left as it comes: only the records written are touched, so a block's unused
        // end takes no memory.
        store.blocks.push_back(std::make_unique_for_overwrite<TrackEvidence[]>(RECORDS_PER_BLOCK));
        store.used_in_last = 0;
    }
    return store.blocks.back().get() + store.used_in_last;
}

const TrackEvidence* keep_records_in_room(EvidenceStore& store, std::size_t count) {
    if (count == 0) {
        return nullptr;
    }
    const TrackEvidence* kept = store.blocks.back().get() + store.used_in_last;
    store.used_in_last += count;
    return kept;
}

const TrackEvidence* keep_records(EvidenceStore& store, std::span<const TrackEvidence> records) {
    if (records.empty()) {
        return nullptr;
    }
    std::copy(records.begin(), records.end(), room_for_records(store));
    return keep_records_in_room(store, records.size());
}
