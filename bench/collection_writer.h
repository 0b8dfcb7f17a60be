// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "archive_builder.h"

// Writes `count` archives, `archive_of(index)` each, named
// DIRECTORY/dNNN/disk-NNNNNNN.qax with a thousand archives to a folder, as a large
// collection is usually kept. Returns 0, or 1 after a line on standard error that
// starts with `tool` where a file could not be written.
template <typename ArchiveOf>
int write_collection(const char* tool, const char* directory, std::uint64_t count, ArchiveOf archive_of) {
    constexpr std::uint64_t ARCHIVES_PER_FOLDER = 1000;
    try {
        for (std::uint64_t index = 0; index < count; ++index) {
            char folder[32];
            char name[32];
            const auto folder_number = static_cast<unsigned long long>(index / ARCHIVES_PER_FOLDER);
            std::snprintf(folder, sizeof folder, "d%03llu", folder_number);
            std::snprintf(name, sizeof name, "disk-%07llu.qax", static_cast<unsigned long long>(index));
            const std::filesystem::path folder_path = std::filesystem::path(directory) / folder;
            if (index % ARCHIVES_PER_FOLDER == 0) {
                std::filesystem::create_directories(folder_path);
            }
            write_file(folder_path / name, archive_of(index));
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", tool, failure.what());
        return 1;
    }
    return 0;
}
