// SPDX-License-Identifier: MIT
#include "fuzz_seeds.h"

#include <cstdint>
#include <string_view>

namespace {

// Makes the starting inputs of the fuzz targets in memory, each labelled with its target and a
// name. Whole archives come from one intact three-track image that is copied and changed in one
// respect per seed, then built into bytes and handed to three program targets alike. The smaller
// targets get encoded headers, file names, and time stamps packed with a time zone. Fixed seeds
// and constants keep the result equal from call to call.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Small archives that lead the whole-program fuzzers past the CRC checks, which
// random mutation alone would hardly ever pass, and into each of the faults.
std::vector<std::pair<std::string, Bytes>> seed_archives() {
    ArchiveImage three = typical_archive();
    // The bytes 0D 0A 1A in track 1 are ones that Windows text mode would alter or take for the
    // end of the file.
    three.tracks = {make_track(0, pseudo_random_bytes(16, 1)), make_track(1, Bytes{0x0D, 0x0A, 0x1A}),
                    make_track(79, pseudo_random_bytes(40, 2))};

    ArchiveImage leading = three;
    leading.leading = Bytes(8, 0xEE);

    ArchiveImage partial_header = three;
    // Four bytes of a 20-byte track header, after which the file ends.
    partial_header.trailing = Bytes{'T', 'R', 0, 3};

    ArchiveImage empty_track = three;
    empty_track.tracks[1] = make_track(1, Bytes{});

    ArchiveImage bad_data_crc = three;
    // DCRC stays at the 0 that make_track left, while HCRC is computed over it, so the fault shows
    // in the data and not in the header.
    bad_data_crc.tracks[2].right_data_crc = false;

    ArchiveImage bad_header_crc = three;
    bad_header_crc.tracks[1].right_header_crc = false;

    ArchiveImage bad_id = three;
    // The two identifier bytes swapped, "RT" for "TR"; the header CRC is computed afterwards and
    // matches them.
    bad_id.tracks[1].header.track_id = 0x5254;

    ArchiveImage bad_info_crc = three;
    bad_info_crc.right_info_crc = false;

    ArchiveImage odd_fields = three;
    odd_fields.info.cpu_speed = 0;
    odd_fields.info.cpu_type = 99;
    odd_fields.tracks[1].header.Cmode = 200;
    // Claims 40000 bytes where 40 follow, under a matching header CRC, so a reader meets the end
    // of the file inside the data.
    odd_fields.tracks[2].header.Plength = 40000;

    Bytes cut_short = build_archive(three);
    // Leaves 35 of the last track's 40 packed bytes, while its Plength still says 40.
    cut_short.resize(cut_short.size() - 5);

    return {
        {"intact_three_tracks.qax", build_archive(three)},
        {"no_tracks.qax", build_archive(typical_archive())},
        {"leading_bytes.qax", build_archive(leading)},
        {"partial_header_at_end.qax", build_archive(partial_header)},
        {"plength_0.qax", build_archive(empty_track)},
        {"data_crc_error.qax", build_archive(bad_data_crc)},
        {"header_crc_error.qax", build_archive(bad_header_crc)},
        {"identifier_error.qax", build_archive(bad_id)},
        {"info_crc_error.qax", build_archive(bad_info_crc)},
        {"cut_short.qax", cut_short},
        {"unnamed_codes_and_plength_past_the_end.qax", build_archive(odd_fields)},
    };
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    const Bytes info = encode_info_header(typical_info_header());
    const TrackRecord track = make_track(5, pseudo_random_bytes(30, 3));
    Bytes track_record = encode_track_header(track.header);
    track_record.insert(track_record.end(), track.packed.begin(), track.packed.end());
    seeds.push_back({"decoders_fuzzer", "info_header", info});
    seeds.push_back({"decoders_fuzzer", "track_record", track_record});
    seeds.push_back({"decoders_fuzzer", "check_string", text_bytes("123456789")});

    const std::pair<const char*, const char*> names[] = {
        {"plain", "DISK"},
        {"extension_in_lower_case", "DISK.qax"},
        {"other_extension", "disk.zip"},
        {"extension_only", ".qax"},
        {"blanks_quotes_non_ascii", "a b 'c' \"d\" \xC3\xA9\xFF.QaX"},
    };
    for (const auto& [file, name] : names) {
        seeds.push_back({"archive_name_fuzzer", file, text_bytes(name)});
    }

    // Byte 0 sets TZ or not, bytes 1 to 4 hold the stamp, the rest is the TZ value.
    const struct {
        const char* file;
        const char* tz;  // nullptr: TZ absent
        std::uint32_t stamp;
    } zones[] = {
        {"absent", nullptr, 678369600},
        {"eastern_with_daylight", "EST5EDT", 688546800},
        {"east_of_greenwich", "CET-1CEST", 663940800},
        {"minutes_not_read", "IST-5:30", 671007600},
        {"far_east_in_2100", "AAA-596523", 1960059600},
        {"before_1970", "PST8PDT", 0xFFFFFFFF},
    };
    for (const auto& zone : zones) {
        // The flag tells an absent TZ from an empty one. "eastern_with_daylight" becomes 01, then
        // 29 0A 63 F0 for 688546800, then the 7 characters of "EST5EDT": 12 bytes.
        Bytes input{static_cast<unsigned char>(zone.tz != nullptr ? 1 : 0)};
        // Shifting from the top byte down gives the same input on hosts of either byte order.
        for (const int shift : {24, 16, 8, 0}) {
            input.push_back(static_cast<unsigned char>(zone.stamp >> shift));
        }
        if (zone.tz != nullptr) {
            const Bytes value = text_bytes(zone.tz);
            input.insert(input.end(), value.begin(), value.end());
        }
        seeds.push_back({"creation_time_fuzzer", zone.file, input});
    }

    for (const auto& [name, bytes] : seed_archives()) {
        seeds.push_back({"qaxcheck_fuzzer", name, bytes});
        seeds.push_back({"qaxinfo_fuzzer", name, bytes});
        seeds.push_back({"qaxscan_fuzzer", name, bytes});
    }
    return seeds;
}
