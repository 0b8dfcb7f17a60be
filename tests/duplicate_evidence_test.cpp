// SPDX-License-Identifier: MIT
// The trustworthy records kept in a store: packed from the hashed text or from
// records, the 2-byte form only where the tracks are numbered one after the other
// with one unpacked length, and every archive's records read back as they were.
#include "duplicate_evidence.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk_key.h"

namespace {

// `count` records numbered from `first_number` on, of unpacked length `Ulength`,
// with USUMs of their own.
std::vector<TrackEvidence> in_sequence(std::uint16_t first_number, std::size_t count, std::uint16_t Ulength) {
    std::vector<TrackEvidence> records;
    for (std::size_t index = 0; index < count; ++index) {
        // The number wraps at 16 bits: six records from 0xFFFD are numbered 65533, 65534, 65535,
        // 0, 1 and 2. The odd factor 7919 keeps the USUMs of the first 65536 records distinct, so
        // a record read from the wrong place shows.
        records.push_back(TrackEvidence{static_cast<std::uint16_t>(first_number + index), Ulength,
                                        static_cast<std::uint16_t>(0xA55A ^ (index * 7919))});
    }
    return records;
}

// `records` with record `index` given `number` and `Ulength`.
std::vector<TrackEvidence> with_record(std::vector<TrackEvidence> records, std::size_t index, std::uint16_t number,
                                       std::uint16_t Ulength) {
    // The list is taken by value, so the caller's stays as it was. The index must lie within it,
    // and the record keeps its USUM.
    records[index].number = number;
    records[index].Ulength = Ulength;
    return records;
}

// Lays the records out as the hashed text through put_track_text, which takes a TrackHeader. The
// number passes through a signed field with its 16 bits unchanged: 0xFFFD goes in as -3 and must
// be read back as 65533.
std::vector<unsigned char> text_of(const std::vector<TrackEvidence>& records) {
    std::vector<unsigned char> text(records.size() * DISK_KEY_BYTES_PER_TRACK);
    for (std::size_t index = 0; index < records.size(); ++index) {
        TrackHeader track{};
        track.track_number = static_cast<std::int16_t>(records[index].number);
        track.Ulength = records[index].Ulength;
        track.USUM = records[index].USUM;
        put_track_text(text.data() + index * DISK_KEY_BYTES_PER_TRACK, track);
    }
    return text;
}

// The caller has to give the count it packed, as it is not taken from the packed records.
std::vector<TrackEvidence> read_back(const PackedRecords& packed, std::size_t count) {
    std::vector<TrackEvidence> records;
    for (std::size_t index = 0; index < count; ++index) {
        records.push_back(record_at(packed, index));
    }
    return records;
}

struct PackingCase {
    std::string what;
    std::vector<TrackEvidence> records;
    bool packed_in_sequence;
};

// The false cases each break the run of numbers or the common length. Two aim at comparisons of
// one byte alone: 79 + 256 is 335, whose low byte is that of 79, and 11264 + 256 is 0x2D00 against
// 0x2C00, alike in the low byte.
std::vector<PackingCase> packing_cases() {
    const std::vector<TrackEvidence> disk = in_sequence(0, 80, 11264);
    return {
        {"one record", in_sequence(7, 1, 5632), true},
        {"a disk's 80 tracks", disk, true},
        {"numbers that wrap past 65535", in_sequence(0xFFFD, 6, 11264), true},
        {"the most records kept, numbers wrapping", in_sequence(0xF000, MAX_KEPT_RECORDS, 0xFFFF), true},
        {"first track numbered 1", in_sequence(1, 80, 11264), true},
        {"a gap before the last track", with_record(disk, 79, 80, 11264), false},
        {"the last track's number 256 too far", with_record(disk, 79, 79 + 256, 11264), false},
        {"a track repeated", with_record(disk, 40, 39, 11264), false},
        {"one unpacked length that differs in its low byte", with_record(disk, 42, 42, 11265), false},
        {"one unpacked length that differs in its high byte", with_record(disk, 1, 1, 11264 + 256), false},
        {"a gap in the last three tracks of 83", with_record(in_sequence(0, 83, 11264), 82, 90, 11264), false},
        {"numbers counting down", {{5, 11264, 1}, {4, 11264, 2}, {3, 11264, 3}}, false},
        {"numbers and lengths swapped on one track", with_record(disk, 3, 11264, 3), false},
    };
}

// Each case goes through both ways of packing, each with a store of its own, and both must choose
// the same form. The records must come back equal whichever form was chosen.
TEST(EvidenceStore, PacksTracksInSequenceAloneAndGivesEveryRecordBack) {
    for (const PackingCase& test : packing_cases()) {
        SCOPED_TRACE(test.what);
        EvidenceStore from_text;
        const std::vector<unsigned char> text = text_of(test.records);
        const PackedRecords of_text = keep_records_of_text(from_text, text.data(), test.records.size());
        EXPECT_EQ(of_text.in_sequence, test.packed_in_sequence);
        EXPECT_EQ(read_back(of_text, test.records.size()), test.records);

        EvidenceStore from_records;
        const PackedRecords of_records = keep_records(from_records, test.records);
        EXPECT_EQ(of_records.in_sequence, test.packed_in_sequence);
        EXPECT_EQ(read_back(of_records, test.records.size()), test.records);
    }
}

// Archives kept one after another, of both forms and past the first block, never
// take one another's words.
TEST(EvidenceStore, KeepsEachArchivesRecordsApart) {
    // 40 rounds of the 13 cases make 520 archives in one store. They are read back only after the
    // last is kept, so words overwritten by a later archive would show.
    std::vector<std::vector<TrackEvidence>> archives;
    for (std::size_t round = 0; round < 40; ++round) {
        for (const PackingCase& test : packing_cases()) {
            archives.push_back(test.records);
        }
    }
    EvidenceStore store;
    std::vector<PackedRecords> kept;
    for (const std::vector<TrackEvidence>& records : archives) {
        const std::vector<unsigned char> text = text_of(records);
        kept.push_back(keep_records_of_text(store, text.data(), records.size()));
    }
    // Without a second block the test would not reach the step from one block to the next, so it
    // stops here.
    ASSERT_GT(store.blocks.size(), 1U);
    for (std::size_t index = 0; index < archives.size(); ++index) {
        ASSERT_EQ(read_back(kept[index], archives[index].size()), archives[index]) << "archive " << index;
    }
    // No records need no words, and the null text is then accepted.
    EXPECT_EQ(keep_records_of_text(store, nullptr, 0).words, nullptr);
}

}  // namespace
