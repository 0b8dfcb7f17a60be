// SPDX-License-Identifier: MIT
#include "archive_search.h"

#include <algorithm>

#include "platform.h"

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Search {
    std::vector<ScanItem> items;
    // The directories being searched, from the path given down to the current one.
    std::vector<DirectoryIdentity> open_directories;
};

void search_directory(Search& search, const std::string& path);

void add_entry(Search& search, const std::string& path, FileKind kind, const std::string& name) {
    if (kind == FileKind::directory) {
        search_directory(search, path);
        return;
    }
    if (!has_archive_extension(name)) {
        return;
    }
    if (kind == FileKind::symbolic_link) {
        kind = file_kind(path, true);
        if (kind == FileKind::directory) {
            search.items.push_back(ScanItem{path, "Symbolic link to a directory, not followed."});
            return;
        }
    }
    if (kind == FileKind::other) {
        // Opening a FIFO or a device could wait for ever or have effects of its own.
        search.items.push_back(ScanItem{path, "Not a regular file, not opened."});
        return;
    }
    // A file that is gone by now is checked all the same, and cannot be opened.
    search.items.push_back(ScanItem{path, {}});
}

void search_directory(Search& search, const std::string& path) {
    std::vector<DirectoryEntry> entries;
    DirectoryIdentity identity{};
    const std::string reason = list_directory(path, entries, identity);
    if (!reason.empty() && entries.empty()) {
        search.items.push_back(ScanItem{path, "Can't read directory: " + reason + "."});
        return;
    }
    if (std::find(search.open_directories.begin(), search.open_directories.end(), identity) !=
        search.open_directories.end()) {
        search.items.push_back(ScanItem{path, "Directory loop, not searched again."});
        return;
    }
    if (!reason.empty()) {
        search.items.push_back(ScanItem{path, "Can't read all of the directory: " + reason + "."});
    }
    search.open_directories.push_back(identity);
    for (const DirectoryEntry& entry : entries) {
        add_entry(search, joined_path(path, entry.name), entry.kind, entry.name);
    }
    search.open_directories.pop_back();
}

}  // namespace

bool has_archive_extension(const std::string& name) {
    constexpr std::string_view extension = ".qax";
    if (name.size() < extension.size()) {
        return false;
    }
    for (std::size_t index = 0; index < extension.size(); ++index) {
        if (ascii_lower(name[name.size() - extension.size() + index]) != extension[index]) {
            return false;
        }
    }
    return true;
}

std::vector<ScanItem> search_archives(const std::vector<std::string>& paths) {
    Search search;
    for (const std::string& path : paths) {
        if (file_kind(path, true) == FileKind::directory) {
            search_directory(search, path);
        } else {
            search.items.push_back(ScanItem{path, {}});
        }
    }
    std::sort(search.items.begin(), search.items.end(),
              [](const ScanItem& a, const ScanItem& b) { return a.path < b.path; });
    search.items.erase(std::unique(search.items.begin(), search.items.end(),
                                   [](const ScanItem& a, const ScanItem& b) { return a.path == b.path; }),
                       search.items.end());
    return search.items;
}

bool read_path_list(std::FILE* stream, std::vector<std::string>& paths) {
    std::string path;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        for (std::size_t index = 0; index < got; ++index) {
            if (chunk[index] == '\0') {
                paths.push_back(std::move(path));
                path.clear();
            } else {
                path += chunk[index];
            }
        }
    }
    if (!path.empty()) {
        paths.push_back(std::move(path));
    }
    return std::ferror(stream) == 0;
}
