// SPDX-License-Identifier: MIT
// The archive of 5 GiB that both builds' end-to-end tests read past 4 GiB: 81896
// tracks of 65535 zero bytes and one of 16764, whose data CRC is 0, held in a sparse
// file of headers alone. write_five_gib_archive writes it once per test run (a CTest
// fixture) to FIVE_GIB_ARCHIVE_PATH, where the tests that read it find it.
#pragma once

#include <cstdint>
#include <vector>

#include "archive_builder.h"

inline constexpr std::uint64_t FIVE_GIB_ARCHIVE_SIZE = 5368709120;
inline constexpr std::uint64_t FIVE_GIB_FIRST_TRACK = MAGIC_SIZE + INFO_HEADER_SIZE;
inline constexpr std::uint64_t FIVE_GIB_RECORD = TRACK_HEADER_SIZE + 65535;

// Its information header is typical_archive()'s; these are its track headers in file
// order, the first at FIVE_GIB_FIRST_TRACK and each FIVE_GIB_RECORD bytes after the last.
inline std::vector<TrackHeader> five_gib_archive_tracks() {
    constexpr std::uint64_t FULL_TRACKS = (FIVE_GIB_ARCHIVE_SIZE - FIVE_GIB_FIRST_TRACK) / FIVE_GIB_RECORD;
    std::vector<TrackHeader> tracks;
    for (std::uint64_t i = 0; i <= FULL_TRACKS; ++i) {
        TrackHeader header = make_track(static_cast<std::int16_t>(i), {}).header;
        const std::uint64_t packed = i < FULL_TRACKS ? 65535
                                                     : FIVE_GIB_ARCHIVE_SIZE - FIVE_GIB_FIRST_TRACK -
                                                           i * FIVE_GIB_RECORD - TRACK_HEADER_SIZE;
        header.Plength = static_cast<std::uint16_t>(packed);
        tracks.push_back(with_right_crcs(header, {}));
    }
    return tracks;
}
