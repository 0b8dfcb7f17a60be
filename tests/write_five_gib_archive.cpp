// SPDX-License-Identifier: MIT
// Writes the archive of five_gib_archive.h to the path given, with holes where the
// packed data goes. Where the file system does not keep it sparse it is removed
// again (the tests that read it skip then), rather than fill 5 GiB of the disk.
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "five_gib_archive.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_five_gib_archive OUTPUT\n", stderr);
        return 2;
    }
    try {
        std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path());
        std::filesystem::remove(argv[1]);
        {
            std::ofstream file(argv[1], std::ios::binary);
            const Bytes front = build_archive(typical_archive());
            file.write(reinterpret_cast<const char*>(front.data()), static_cast<std::streamsize>(front.size()));
            // Writing past the end leaves holes: only the headers take room on disk.
            std::uint64_t at = FIVE_GIB_FIRST_TRACK;
            for (const TrackHeader& header : five_gib_archive_tracks()) {
                const Bytes raw = encode_track_header(header);
                file.seekp(static_cast<std::streamoff>(at));
                file.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
                at += FIVE_GIB_RECORD;
            }
            if (!file.flush()) {
                std::fprintf(stderr, "cannot write %s\n", argv[1]);
                return 1;
            }
        }
        std::filesystem::resize_file(argv[1], FIVE_GIB_ARCHIVE_SIZE);
        struct stat status {};
        if (stat(argv[1], &status) != 0) {
            return 1;
        }
        if (static_cast<std::uint64_t>(status.st_blocks) * 512 > FIVE_GIB_ARCHIVE_SIZE / 8) {
            std::filesystem::remove(argv[1]);
            std::printf("the file system does not keep %s sparse: removed\n", argv[1]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
