// SPDX-License-Identifier: MIT
#include "duplicate_evidence.h"

#include <algorithm>

namespace {

// Records per block of the store: 384 KiB, small beside a collection's records and
// large enough that the blocks' own list stays short.
constexpr std::size_t RECORDS_PER_BLOCK = 65536;

}  // namespace

TrackEvidence evidence_of(const TrackHeader& track) {
    return TrackEvidence{static_cast<std::uint16_t>(track.track_number), track.Ulength, track.USUM};
}

const TrackEvidence* keep_records(EvidenceStore& store, std::span<const TrackEvidence> records) {
    if (records.empty()) {
        return nullptr;
    }
    if (store.blocks.empty() || store.used_in_last + records.size() > RECORDS_PER_BLOCK) {
        store.blocks.push_back(std::make_unique<TrackEvidence[]>(RECORDS_PER_BLOCK));
        store.used_in_last = 0;
    }
    TrackEvidence* kept = store.blocks.back().get() + store.used_in_last;
    std::copy(records.begin(), records.end(), kept);
    store.used_in_last += records.size();
    return kept;
}
