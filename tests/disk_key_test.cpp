// SPDX-License-Identifier: MIT
// The disk key: its literal value for fixed archives, the same on every platform
// build, what it depends on, and the listing walk it is taken over.
#include "disk_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "archive_verification.h"
#include "test_vocabulary.h"

namespace {

// The records of an 80-track disk: Ulength 11264 and USUM 0x1234 + number.
std::vector<TrackHeader> disk_tracks(std::size_t count) {
    std::vector<TrackHeader> tracks;
    for (std::size_t number = 0; number < count; ++number) {
        TrackHeader track{};
        track.track_id = TRACK_ID;
        track.track_number = static_cast<std::int16_t>(number);
        track.Ulength = 11264;
        // Each record has a USUM of its own, from 0x1234 for track 0 to 0x1283 for track 79, so
        // that a record missed or moved changes the hashed bytes.
        track.USUM = static_cast<std::uint16_t>(0x1234 + number);
        tracks.push_back(track);
    }
    return tracks;
}

// Hashes the records one at a time, in the order given, between one start and one finish. An empty
// list adds nothing and gives the key of no bytes.
std::string key_of(const std::vector<TrackHeader>& tracks) {
    DiskKeyHasher hasher{};
    start_disk_key(hasher);
    for (const TrackHeader& track : tracks) {
        add_track_to_disk_key(hasher, track);
    }
    return disk_key_text(finished_disk_key(hasher)).text;
}

// The key of `tracks` from their hashed text: all of it at once, or with the text of
// the first `fed_as_text` fed to the hash and the rest record by record, as a check
// does past its room.
std::string key_of_text(const std::vector<TrackHeader>& tracks, std::size_t fed_as_text) {
    std::vector<unsigned char> text(tracks.size() * DISK_KEY_BYTES_PER_TRACK);
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        put_track_text(text.data() + index * DISK_KEY_BYTES_PER_TRACK, tracks[index]);
    }
    // An empty list ends here whatever share the caller asks for, since 0 / 3 is 0 and equals its
    // size.
    if (fed_as_text == tracks.size()) {
        return disk_key_text(disk_key_of_text(text.data(), text.size())).text;
    }
    DiskKeyHasher hasher{};
    start_disk_key(hasher);
    // The text goes in as whole records, so the loop goes on at exactly the next one. With a third
    // fed as text, 80 tracks split into 26 and 54, and 1000 into 333 and 667.
    add_text_to_disk_key(hasher, text.data(), fed_as_text * DISK_KEY_BYTES_PER_TRACK);
    for (std::size_t index = fed_as_text; index < tracks.size(); ++index) {
        add_track_to_disk_key(hasher, tracks[index]);
    }
    return disk_key_text(finished_disk_key(hasher)).text;
}

// The key literals are those `xxh128sum` prints for the same bytes, so every build
// (Windows, ARM, big-endian s390x) that passes computes the one key, however the
// records are fed.
TEST(DiskKey, IsXxh3Of128BitsOverNumberUlengthAndUsum) {
    // More records than the hasher holds before it hashes them.
    std::vector<TrackHeader> many;
    // Numbers run from -5 to 154 and start over every 160 records, so negative ones are hashed as
    // well. n * 37 reaches 36963 and fits 16 bits, while n * 7919 wraps: n = 9 gives 71271, kept
    // as 5735.
    for (unsigned n = 0; n < 1000; ++n) {
        TrackHeader track{};
        track.track_number = static_cast<std::int16_t>(static_cast<int>(n % 160) - 5);
        track.Ulength = static_cast<std::uint16_t>(n * 37);
        track.USUM = static_cast<std::uint16_t>(n * 7919);
        many.push_back(track);
    }
    const struct {
        std::vector<TrackHeader> tracks;
        const char* key;
    } cases[] = {
        {{}, "99aa06d3014798d86001c324468d497f"},
        {disk_tracks(80), "1003c11803400ed65bafdd07324d0eb0"},
        {many, "20ccc93ec1804899556bdb7c56df2c62"},
    };
    for (const auto& [tracks, key] : cases) {
        EXPECT_EQ(key_of(tracks), key) << tracks.size();
        EXPECT_EQ(key_of_text(tracks, tracks.size()), key) << tracks.size();
        EXPECT_EQ(key_of_text(tracks, tracks.size() / 3), key) << tracks.size();
    }
}

TEST(DiskKey, DependsOnNumberUlengthAndUsumInOrderAlone) {
    const std::vector<TrackHeader> disk = disk_tracks(80);
    const std::string key = key_of(disk);
    // The fields set in this copy are ones the key must ignore, so that the same disk packed in
    // another way keeps its key.
    std::vector<TrackHeader> repacked = disk;
    for (TrackHeader& track : repacked) {
        track.Plength = 4000;
        track.Cmode = 4;
        track.track_flags = 1;
        track.DCRC = 0xBEEF;
        track.HCRC = 0xCAFE;
        track.track_reserved4 = 7;
        track.track_reserved8 = 9;
    }
    EXPECT_EQ(key_of(repacked), key);

    struct Change {
        const char* what;
        void (*apply)(std::vector<TrackHeader>& tracks);
    };
    // The swap leaves both records whole, track 3 still numbered 3, so it shows that order counts
    // by itself. The USUM edit is as small as can be: track 40 goes from 0x125C to 0x125D.
    const Change changes[] = {
        {"one USUM", [](std::vector<TrackHeader>& t) { t[40].USUM ^= 1; }},
        {"one Ulength", [](std::vector<TrackHeader>& t) { t[79].Ulength = 11263; }},
        {"one number", [](std::vector<TrackHeader>& t) { t[0].track_number = 80; }},
        {"two records swapped", [](std::vector<TrackHeader>& t) { std::swap(t[3], t[4]); }},
        {"the last record dropped", [](std::vector<TrackHeader>& t) { t.pop_back(); }},
    };
    for (const Change& change : changes) {
        // A fresh copy for each edit, so that each must change the key by itself.
        std::vector<TrackHeader> changed = disk;
        change.apply(changed);
        EXPECT_NE(key_of(changed), key) << change.what;
    }
}

// An archive of the 80-track disk, each record's packed data `packed_length` bytes.
ArchiveImage disk_archive(std::size_t packed_length) {
    ArchiveImage image = typical_archive();
    for (const TrackHeader& track : disk_tracks(80)) {
        // USUM serves as the seed, so each track is generated from a different one. The Ulength
        // and USUM from make_track are then replaced by those of disk_tracks, without which the
        // archive's key could not equal key_of(disk_tracks(80)).
        TrackRecord record = make_track(track.track_number,
                                        pseudo_random_bytes(packed_length, static_cast<std::uint32_t>(track.USUM)));
        record.header.Ulength = track.Ulength;
        record.header.USUM = track.USUM;
        image.tracks.push_back(record);
    }
    return image;
}

struct Listed {
    ArchiveVerdict verdict;
    ArchiveListing listing;
    std::string key;
};

// Writes the bytes to a file and takes the key during the check itself: verify_archive calls back
// for the tracks it trusts, and the callback hashes them. The key is therefore finished only after
// the check returns.
Listed check_with_listing(const Bytes& bytes) {
    const TemporaryDirectory directory;
    const auto path = directory.path / "DISK.QAX";
    write_file(path, bytes);
    const auto buffer = std::make_unique<ArchiveReader>();
    buffer->options.allowed_paths = AllowedPaths::streamed_only;
    DiskKeyHasher hasher{};
    start_disk_key(hasher);
    Listed listed{};
    // The callback captures nothing and reaches the hasher through context, which must point to a
    // DiskKeyHasher already started.
    listed.listing.context = &hasher;
    listed.listing.on_trusted_track = [](void* context, const TrackHeader& track) {
        add_track_to_disk_key(*static_cast<DiskKeyHasher*>(context), track);
    };
    listed.verdict = verify_archive(path.string().c_str(), *buffer, nullptr, nullptr, &listed.listing);
    listed.key = disk_key_text(finished_disk_key(hasher)).text;
    return listed;
}

// The check's verdict stays QaxCheck's, while the key is taken over the trustworthy
// records: past a damaged track's data the walk goes on, past a header fault or a
// cut it stops, and a wrong information header CRC leaves the tracks trustworthy.
TEST(DiskKey, IsTakenOverTheTrustworthyRecords) {
    // The two counts can differ, because a wrong header CRC ends the tracks taken into the key but
    // not the listing. With track 10's header damaged, 80 tracks are listed and 10 trusted,
    // numbers 0 to 9.
    struct Case {
        const char* what;
        void (*damage)(ArchiveImage& image);
        std::size_t bytes_cut;  // off the end of the file
        ExitStatus status;
        bool header_intact;
        std::uint64_t listed;
        std::size_t trusted;  // the first tracks of the disk
    };
    // A track whose header is whole is trusted even when its data is cut, hence 51 for the cut in
    // track 50 and 80 for the last byte missing. A missing identifier ends the listing as well, so
    // track 40 without it gives 40 and 40.
    const Case cases[] = {
        {"intact", [](ArchiveImage&) {}, 0, ExitStatus::ok, true, 80, 80},
        {"packed with another mode and sizes, by another machine, at another time",
         [](ArchiveImage& image) {
             // With 2000 bytes a track instead of 700 the packed lengths and data change, while
             // numbers, Ulengths and USUMs stay, and with them the key.
             ArchiveImage other = disk_archive(2000);
             other.info.machine_type = 2;
             other.info.creation_time = 700000000;
             other.info.creator_serial = 0;
             other.info.compression_mode = 4;
             for (TrackRecord& record : other.tracks) {
                 record.header.Cmode = 4;
             }
             image = other;
         },
         0, ExitStatus::ok, true, 80, 80},
        {"the information header CRC wrong",
         [](ArchiveImage& image) {
             // The flag set to false lets the 1 stand as the stored CRC. The track CRCs below are
             // damaged by the same pairing of flag and value.
             image.right_info_crc = false;
             image.info.info_crc = 1;
         },
         0, ExitStatus::info_header_crc_error, false, 80, 80},
        {"the information header CRC and track 30's data CRC wrong",
         [](ArchiveImage& image) {
             // The information header's fault decides the status although track 30 is damaged too.
             // A wrong data CRC takes no track out of the key, so 80 are trusted.
             image.right_info_crc = false;
             image.info.info_crc = 1;
             image.tracks[30].right_data_crc = false;
             image.tracks[30].header.DCRC = 1;
         },
         0, ExitStatus::info_header_crc_error, false, 80, 80},
        {"the information header CRC and track 30's header CRC wrong",
         [](ArchiveImage& image) {
             image.right_info_crc = false;
             image.info.info_crc = 1;
             image.tracks[30].right_header_crc = false;
             image.tracks[30].header.HCRC = 1;
         },
         0, ExitStatus::info_header_crc_error, false, 80, 30},
        {"a header CRC wrong in track 10",
         [](ArchiveImage& image) {
             image.tracks[10].right_header_crc = false;
             image.tracks[10].header.HCRC = 1;
         },
         0, ExitStatus::track_header_crc_error, true, 80, 10},
        {"data CRCs wrong in tracks 10 and 20, a header CRC in track 50",
         [](ArchiveImage& image) {
             // The first fault, in track 10's data, gives the status, while the header fault in
             // track 50 sets where the key ends, after track 49.
             for (const std::size_t track : {std::size_t{10}, std::size_t{20}}) {
                 image.tracks[track].right_data_crc = false;
                 image.tracks[track].header.DCRC = 1;
             }
             image.tracks[50].right_header_crc = false;
             image.tracks[50].header.HCRC = 1;
         },
         0, ExitStatus::data_crc_error, true, 80, 50},
        {"track 10 with no packed data",
         [](ArchiveImage& image) {
             // Track 10 still has a valid header and is trusted as the eleventh track, but nothing
             // after it is, although the listing reaches 80.
             image.tracks[10].packed.clear();
             image.tracks[10].header.Plength = 0;
         },
         0, ExitStatus::short_read, true, 80, 11},
        {"cut in track 50's data", [](ArchiveImage& image) { image.tracks.resize(51); }, 100, ExitStatus::short_read,
         true, 51, 51},
        {"the last track cut short", [](ArchiveImage&) {}, 1, ExitStatus::short_read, true, 80, 80},
        {"track 40 without the identifier", [](ArchiveImage& image) { image.tracks[40].header.track_id = 0; }, 0,
         ExitStatus::track_id_error, true, 40, 40},
        {"track 0 without the identifier", [](ArchiveImage& image) { image.tracks[0].header.track_id = 0; }, 0,
         ExitStatus::track_id_error, true, 0, 0},
    };
    for (const Case& c : cases) {
        ArchiveImage image = disk_archive(700);
        c.damage(image);
        Bytes bytes = build_archive(image);
        bytes.resize(bytes.size() - c.bytes_cut);
        const Listed listed = check_with_listing(bytes);
        EXPECT_EQ(listed.verdict.status, c.status) << c.what;
        EXPECT_EQ(listed.listing.header_intact, c.header_intact) << c.what;
        EXPECT_EQ(listed.listing.tracks_listed, c.listed) << c.what;
        EXPECT_EQ(listed.listing.tracks_trusted, c.trusted) << c.what;
        // The expected key comes from disk_tracks and not from the archive, which works because
        // disk_archive takes its numbers, Ulengths and USUMs from there. With 0 trusted it is the
        // key of no records.
        EXPECT_EQ(listed.key, key_of(disk_tracks(c.trusted))) << c.what;
        EXPECT_EQ(listed.listing.file_size, bytes.size()) << c.what;
    }
}

// The verdict's counts are those of the check alone, however far the listing went on.
TEST(DiskKey, LeavesTheVerdictAsTheCheckGivesIt) {
    for (const bool info_header_damaged : {false, true}) {
        ArchiveImage image = disk_archive(700);
        image.tracks[10].right_data_crc = false;
        image.tracks[10].header.DCRC = 1;
        // The stored value of 1 counts only in the round where this flag is false. Track 10's data
        // CRC is wrong in both rounds, so the listing always has a fault to go past.
        image.right_info_crc = !info_header_damaged;
        image.info.info_crc = 1;
        const Bytes bytes = build_archive(image);
        const Listed listed = check_with_listing(bytes);
        const TemporaryDirectory directory;
        write_file(directory.path / "D.QAX", bytes);
        const auto buffer = std::make_unique<ArchiveReader>();
        buffer->options.allowed_paths = AllowedPaths::streamed_only;
        const ArchiveVerdict plain = verify_archive((directory.path / "D.QAX").string().c_str(), *buffer, nullptr,
                                                    nullptr);
        EXPECT_EQ(listed.verdict.status, plain.status) << info_header_damaged;
        EXPECT_EQ(listed.verdict.found, plain.found) << info_header_damaged;
        EXPECT_EQ(listed.verdict.computed, plain.computed) << info_header_damaged;
        EXPECT_EQ(listed.verdict.tracks, plain.tracks) << info_header_damaged;
        EXPECT_EQ(listed.verdict.bytes, plain.bytes) << info_header_damaged;
    }
}

}  // namespace
