// SPDX-License-Identifier: MIT
// Writes a collection for the benchmark of the groups of one disk and the twins of
// damaged archives: COUNT archives of 80 track records of PACKED_BYTES bytes, each
// disk's tracks with USUMs of its own, named DIRECTORY/dNNN/disk-NNNNNNN.qax with a
// thousand archives to a folder. Every tenth archive is another copy of the disk
// before it: of twenty such copies in turn, one is cut short in track 40, one has a
// data fault in track 20, one a header fault in track 60, one a wrong information
// header CRC, and sixteen are intact, so that one archive in fifty is a damaged copy
// with an intact twin.
#include <cstdint>

#include "archive_builder.h"
#include "collection_writer.h"
#include "tool_command_line.h"

namespace {
constexpr std::size_t TRACKS = 80;

constexpr const char* USAGE =
    "usage: write_twin_collection DIRECTORY COUNT PACKED_BYTES\n"
    "Writes COUNT archives (1 to 10000000) of 80 track records of PACKED_BYTES bytes each (2\n"
    "to 65535), every tenth another copy of the disk before it, one in five damaged, as\n"
    "DIRECTORY/dNNN/disk-NNNNNNN.qax, a thousand to a folder.\n";

// The USUM of `track` of disk `disk`: a mix of both, so that no two disks share a track.
std::uint16_t track_sum(std::uint64_t disk, std::size_t track) {
    std::uint64_t mixed = (disk + 1) * 0x9E3779B97F4A7C15u ^ (track + 1) * 0xC2B2AE3D27D4EB4Fu;
    mixed ^= mixed >> 29;
    mixed *= 0xBF58476D1CE4E5B9u;
    return static_cast<std::uint16_t>(mixed >> 40);
}

// The archive of item `index`: its own disk, or for every tenth a copy of the disk before.
Bytes archive_of(const ArchiveImage& shape, std::uint64_t index) {
    const bool copy = index % 10 == 9;
    const std::uint64_t disk = copy ? index - 1 : index;
    ArchiveImage image = shape;
    for (std::size_t track = 0; track < TRACKS; ++track) {
        image.tracks[track].header.USUM = track_sum(disk, track);
    }
    if (!copy) {
        return build_archive(image);
    }
    switch (index / 10 % 20) {
    case 1:
        image.tracks.resize(41);
        image.tracks[40].packed.resize(image.tracks[40].packed.size() / 2);
        break;
    case 2:
        image.tracks[20].right_data_crc = false;
        image.tracks[20].header.DCRC = static_cast<std::uint16_t>(~image.tracks[20].header.DCRC);
        break;
    case 3:
        image.tracks[60].right_header_crc = false;
        image.tracks[60].header.HCRC = 1;
        break;
    case 4:
        image.right_info_crc = false;
        image.info.info_crc = 1;
        break;
    default:
        break;
    }
    return build_archive(image);
}

}  // namespace

int main(int argc, char** argv) {
    check_tool_arguments(argc, argv, 3, USAGE);
    const std::uint64_t count = count_argument(argv[2], 1, 10000000, USAGE);
    const auto packed_bytes = static_cast<std::size_t>(count_argument(argv[3], 2, 65535, USAGE));
    ArchiveImage shape = typical_archive();
    shape.info.hightrack = static_cast<std::int16_t>(TRACKS - 1);
    for (std::size_t track = 0; track < TRACKS; ++track) {
        shape.tracks.push_back(make_track(static_cast<std::int16_t>(track),
                                          pseudo_random_bytes(packed_bytes, static_cast<std::uint32_t>(track))));
    }
    return write_collection("write_twin_collection", argv[1], count,
                            [&shape](std::uint64_t index) { return archive_of(shape, index); });
}
