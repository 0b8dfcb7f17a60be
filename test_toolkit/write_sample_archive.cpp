// SPDX-License-Identifier: MIT
// Writes the sample archive kept in examples/: an intact 80-track disk whose packed
// data is arbitrary bytes, since neither program unpacks anything.
#include <cstdio>
#include <exception>

#include "archive_builder.h"
#include "tool_command_line.h"

// Adds 80 generated tracks to the image from typical_archive(), enters their total packed size in
// the info header, then builds the archive and writes it to the path given. Each track's number
// seeds both its size and its bytes.
int main(int argc, char** argv) {
    check_tool_arguments(argc, argv, 1,
                         "usage: write_sample_archive OUTPUT\n"
                         "Writes the sample archive kept as examples/SAMPLE.QAX, an intact 80-track disk, "
                         "to OUTPUT.\n");
    ArchiveImage image = typical_archive();
    std::int32_t packed_total = 0;
    for (std::int16_t number = 0; number < 80; ++number) {
        const auto seed = static_cast<std::uint32_t>(number);
        // The first seeded byte sets the size: 0 gives 4000 and 255 gives 11140, which fits a
        // 16-bit length.
        const std::size_t size = 4000 + pseudo_random_bytes(2, seed)[0] * 28u;
        TrackRecord track = make_track(number, pseudo_random_bytes(size, seed));
        // Tracks 0, 16, 32, 48 and 64 get mode 0, the others mode 3.
        track.header.Cmode = static_cast<std::uint8_t>(number % 16 == 0 ? 0 : 3);
        packed_total += static_cast<std::int32_t>(size);
        image.tracks.push_back(std::move(track));
    }
    // Known only after the loop, and needed before build_archive encodes the image.
    image.info.packed_bytes = packed_total;
    try {
        write_file(argv[1], build_archive(image));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
