// SPDX-License-Identifier: MIT
// Writes a collection of intact archives for the collection benchmarks: COUNT
// archives of TRACKS track records of PACKED_BYTES bytes each, named
// DIRECTORY/dNNN/disk-NNNNNNN.qax with a thousand archives to a folder, as a large
// collection is usually kept. Every archive is made once and written again and
// again, so 100,000 files take seconds rather than a process each.
#include <cstdint>

#include "archive_builder.h"
#include "collection_writer.h"
#include "tool_command_line.h"

namespace {

constexpr const char* USAGE = "usage: write_bench_collection DIRECTORY COUNT TRACKS PACKED_BYTES\n"
                              "Writes COUNT intact archives (1 to 10000000) of TRACKS track records (1 to 32767) of\n"
                              "PACKED_BYTES bytes each (1 to 65535), as DIRECTORY/dNNN/disk-NNNNNNN.qax, a thousand\n"
                              "to a folder.\n";

}  // namespace

int main(int argc, char** argv) {
    check_tool_arguments(argc, argv, 4, USAGE);
    const std::uint64_t count = count_argument(argv[2], 1, 10000000, USAGE);
    const std::uint64_t tracks = count_argument(argv[3], 1, 32767, USAGE);
    const std::uint64_t packed_size = count_argument(argv[4], 1, 65535, USAGE);
    ArchiveImage image = typical_archive();
    image.info.hightrack = static_cast<std::int16_t>(tracks - 1);
    const auto packed_bytes = static_cast<std::size_t>(packed_size);
    for (std::uint64_t number = 0; number < tracks; ++number) {
        image.tracks.push_back(make_track(static_cast<std::int16_t>(number),
                                          pseudo_random_bytes(packed_bytes, static_cast<std::uint32_t>(number))));
    }
    const Bytes archive = build_archive(image);
    return write_collection("write_bench_collection", argv[1], count,
                            [&archive](std::uint64_t) -> const Bytes& { return archive; });
}
