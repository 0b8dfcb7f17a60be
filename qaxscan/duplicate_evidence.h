// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "archive_layout.h"
#include "disk_key.h"
#include "exit_status.h"

// What an archive shows of the disk it holds: its trustworthy track records (those
// whose header CRC is right, in walk order, up to a header fault or a cut), the disk
// key taken over them, and its verdict. Nothing here touches a file or a thread.

// One trustworthy track record as disks are compared: the fields the disk key is taken over.
struct TrackEvidence {
    std::uint16_t number;  // the track number's 16 bits as stored
    std::uint16_t Ulength;
    std::uint16_t USUM;
    friend bool operator==(const TrackEvidence&, const TrackEvidence&) = default;
};

// The record a track header gives.
TrackEvidence evidence_of(const TrackHeader& track);

// The records kept of one archive at most: 24 KiB, far past any disk's tracks. An
// archive with more keeps its key, which covers them all, and is compared by it alone.
inline constexpr std::size_t MAX_KEPT_RECORDS = 4096;

// One archive's evidence, as one check gathers it.
struct ArchiveEvidence {
    ExitStatus status = ExitStatus::ok;
    std::uint16_t found = 0;  // the verdict's values, to give its message again
    std::uint16_t computed = 0;
    std::uint64_t tracks_trusted = 0;    // trustworthy records: the key exists where there is one
    DiskKey key{};                       // over every trustworthy record
    std::vector<TrackEvidence> records;  // the first MAX_KEPT_RECORDS of them
};

// The trustworthy records of many archives, packed, in blocks that never move, so
// that each archive's records stay in one run at one address while more are added:
// no copy of the whole as it grows.
struct EvidenceStore {
    std::vector<std::unique_ptr<std::uint16_t[]>> blocks;
    std::size_t used_in_last = 0;
};

// An archive's trustworthy records as kept in a store. Where the tracks are numbered
// one after the other and all have one unpacked length, as nearly every disk's are,
// only their USUMs are kept, 2 bytes each; else each record's three fields, 6 bytes.
struct PackedRecords {
    const std::uint16_t* words;  // null where there is none
    std::uint16_t first_track;   // where `in_sequence`: the first record's number, and
    std::uint16_t Ulength;       // every record's unpacked length
    bool in_sequence;
};

// Keeps `records` (at most MAX_KEPT_RECORDS) in `store`, packed. Throws
// std::bad_alloc when memory runs out.
PackedRecords keep_records(EvidenceStore& store, std::span<const TrackEvidence> records);

// The record whose hashed text (see put_track_text) is at `text`.
inline TrackEvidence record_of_text(const unsigned char* text) {
    const auto field = [text](std::size_t at) { return static_cast<std::uint16_t>(text[at] << 8 | text[at + 1]); };
    return TrackEvidence{field(0), field(2), field(4)};
}

// The same as keep_records for the `count` records whose hashed text is at `text`.
PackedRecords keep_records_of_text(EvidenceStore& store, const unsigned char* text, std::size_t count);

// Record `index` of `records`.
inline TrackEvidence record_at(const PackedRecords& records, std::size_t index) {
    if (records.in_sequence) {
        return TrackEvidence{static_cast<std::uint16_t>(records.first_track + index), records.Ulength,
                             records.words[index]};
    }
    return TrackEvidence{records.words[3 * index], records.words[3 * index + 1], records.words[3 * index + 2]};
}
