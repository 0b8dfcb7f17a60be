// SPDX-License-Identifier: MIT
// The least a checker of many files must do, for QaxScan to be measured against:
// for each file of a NUL-separated LIST (as find -print0 writes it) one open, one
// fstat, reads until the size fstat gave, one close; in the mode crc16 it also sums
// every byte read with crc16, which is what a check adds for an intact archive.
// Prints nothing; ends with 1 when a file cannot be opened or read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crc16.h"
#include "tool_command_line.h"

namespace {

constexpr std::size_t READ_SIZE = 1024 * 1024;

bool read_whole(const char* path, std::vector<unsigned char>& buffer, bool sum) {
    const int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    struct stat status {};
    bool whole = fstat(file, &status) == 0;
    auto left = static_cast<std::size_t>(status.st_size);
    while (whole && left > 0) {
        const ssize_t count = read(file, buffer.data(), std::min(left, buffer.size()));
        whole = count > 0;
        if (whole) {
            left -= static_cast<std::size_t>(count);
            if (sum) {
                // crc16 lies in another translation unit, so no call is dropped.
                crc16(buffer.data(), static_cast<std::size_t>(count));
            }
        }
    }
    return close(file) == 0 && whole;
}

constexpr const char* USAGE = "usage: per_file_floor read|crc16 LIST\n"
                              "Opens, looks at (fstat), reads to its size and closes each file of the NUL-separated\n"
                              "LIST; crc16 also sums every byte read.\n";

}  // namespace

int main(int argc, char** argv) {
    check_tool_arguments(argc, argv, 2, USAGE);
    const bool sum = std::strcmp(argv[1], "crc16") == 0;
    if (!sum && std::strcmp(argv[1], "read") != 0) {
        fail_with_usage(USAGE);
    }
    const char* const list_name = argv[2];
    std::ifstream list_file(list_name, std::ios::binary);
    if (!list_file) {
        std::fprintf(stderr, "per_file_floor: cannot open %s\n", list_name);
        return 1;
    }
    // Each path of the list ends in a NUL, the last one in the string's own.
    const std::string list((std::istreambuf_iterator<char>(list_file)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> buffer(READ_SIZE);
    for (std::size_t start = 0; start < list.size(); start += std::strlen(list.c_str() + start) + 1) {
        if (!read_whole(list.c_str() + start, buffer, sum)) {
            std::fprintf(stderr, "per_file_floor: cannot read %s\n", list.c_str() + start);
            return 1;
        }
    }
    return 0;
}
