// SPDX-License-Identifier: MIT
// Writes an intact archive of any size for the benchmarks: TRACKS track records of
// PACKED_BYTES bytes each, every one holding the same pseudo-random block, track
// numbers counting 0 to 159 over and over as on a double-sided 80-track disk.
// The block and its CRC are made once and the record is written again and again,
// so a gigabyte takes about as long as the disk needs to take it.
#include <cstdint>
#include <cstdio>
#include <limits>

#include "archive_builder.h"
#include "tool_command_line.h"

namespace {

// Tracks of a double-sided 80-track disk: numbers 0 to 159.
constexpr std::uint64_t TRACKS_PER_DISK = 160;
// Large writes keep the number of system calls small next to the bytes written.
constexpr std::size_t WRITE_BUFFER_SIZE = 1 << 20;
char write_buffer[WRITE_BUFFER_SIZE];

std::int32_t clamped_to_int32(std::uint64_t value) {
    const auto maximum = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value < maximum ? value : maximum);
}

constexpr const char* USAGE =
    "usage: write_bench_archive OUTPUT TRACKS PACKED_BYTES\n"
    "Writes an intact archive of TRACKS track records of PACKED_BYTES bytes each (1 to 65535)\n"
    "to OUTPUT.\n";

}  // namespace

int main(int argc, char** argv) {
    check_tool_arguments(argc, argv, 3, USAGE);
    const std::uint64_t tracks = count_argument(argv[2], 0, std::numeric_limits<std::uint64_t>::max(), USAGE);
    const std::uint64_t packed_size = count_argument(argv[3], 1, std::numeric_limits<std::uint16_t>::max(), USAGE);

    ArchiveImage image = typical_archive();
    image.info.lowtrack = 0;
    image.info.hightrack = static_cast<std::int16_t>(tracks < TRACKS_PER_DISK ? tracks - 1 : TRACKS_PER_DISK - 1);
    image.info.packed_bytes = clamped_to_int32(tracks * packed_size);
    image.info.unpacked_bytes = clamped_to_int32(tracks * 11264);
    const Bytes front = build_archive(image);

    const TrackRecord record = make_track(0, pseudo_random_bytes(static_cast<std::size_t>(packed_size), 2026));
    TrackHeader header = with_right_crcs(record.header, record.packed);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::setvbuf(out, write_buffer, _IOFBF, WRITE_BUFFER_SIZE);
    std::fwrite(front.data(), 1, front.size(), out);
    for (std::uint64_t index = 0; index < tracks; ++index) {
        header.track_number = static_cast<std::int16_t>(index % TRACKS_PER_DISK);
        header.HCRC = track_header_crc(header);
        const Bytes header_bytes = encode_track_header(header);
        std::fwrite(header_bytes.data(), 1, header_bytes.size(), out);
        std::fwrite(record.packed.data(), 1, record.packed.size(), out);
    }
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
