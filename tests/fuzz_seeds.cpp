/*
 * Builds the starting inputs for three fuzzers in memory, each as a target, a name and its bytes.
 * The decoders get single encoded structures, the name fuzzer gets file names, and the
 * whole-program fuzzer gets complete archives from seed_archives. The corpus test looks for each
 * seed at target/name and compares its bytes, so a change to a name, a value or the archive layout
 * means writing the corpus anew.
 */
#include "fuzz_seeds.h"

#include <string_view>

namespace {

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Small archives that lead the whole-program fuzzers past the CRC checks, which
// random mutation alone would hardly ever pass, and into each of the faults.
std::vector<std::pair<std::string, Bytes>> seed_archives() {
    // The damaged variants start as copies of this archive and carry one fault each, so a seed
    // leads to the fault it is named for.
    ArchiveImage three = typical_archive();
    three.tracks = {make_track(0, pseudo_random_bytes(16, 1)), make_track(1, Bytes{0x0D, 0x0A, 0x1A}),
                    make_track(79, pseudo_random_bytes(40, 2))};

    ArchiveImage leading = three;
    leading.leading = Bytes(8, 0xEE);

    ArchiveImage partial_header = three;
    partial_header.trailing = Bytes{'T', 'R', 0, 3};

    ArchiveImage empty_track = three;
    empty_track.tracks[1] = make_track(1, Bytes{});

    ArchiveImage bad_data_crc = three;
    bad_data_crc.tracks[2].right_data_crc = false;

    ArchiveImage bad_header_crc = three;
    bad_header_crc.tracks[1].right_header_crc = false;

    ArchiveImage bad_id = three;
    bad_id.tracks[1].header.track_id = 0x5254;

    ArchiveImage bad_info_crc = three;
    bad_info_crc.right_info_crc = false;

    Bytes cut_short = build_archive(three);
    // The last track holds 40 packed bytes, so taking off 5 leaves its header whole and 35 bytes
    // of data.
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
    };
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    const Bytes info = encode_info_header(typical_info_header());
    const TrackRecord track = make_track(5, pseudo_random_bytes(30, 3));
    // The header is followed directly by its 30 packed bytes, as in an archive.
    Bytes track_record = encode_track_header(track.header);
    track_record.insert(track_record.end(), track.packed.begin(), track.packed.end());
    seeds.push_back({"decoders_fuzzer", "info_header", info});
    seeds.push_back({"decoders_fuzzer", "track_record", track_record});
    // These nine digits are the customary check input for CRC routines.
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

    for (const auto& [name, bytes] : seed_archives()) {
        seeds.push_back({"qaxcheck_fuzzer", name, bytes});
    }
    return seeds;
}
