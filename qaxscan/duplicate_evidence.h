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

// Track records of many archives, in blocks that never move, so that each archive's
// records stay in one run at one address while more are added: no copy of the whole
// as it grows.
struct EvidenceStore {
    std::vector<std::unique_ptr<TrackEvidence[]>> blocks;
    std::size_t used_in_last = 0;
};

// Room for MAX_KEPT_RECORDS records after those kept, at an address that never
// moves: a check writes an archive's records there before it knows whether they are
// kept. Throws std::bad_alloc when memory runs out.
TrackEvidence* room_for_records(EvidenceStore& store);

// Keeps the first `count` records (at most MAX_KEPT_RECORDS) of the room last given
// and returns where they are; the next room comes after them.
const TrackEvidence* keep_records_in_room(EvidenceStore& store, std::size_t count);

// Keeps a copy of `records` (at most MAX_KEPT_RECORDS) and returns where it is.
// Throws std::bad_alloc when memory runs out.
const TrackEvidence* keep_records(EvidenceStore& store, std::span<const TrackEvidence> records);
