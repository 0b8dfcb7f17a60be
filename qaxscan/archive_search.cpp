// SPDX-License-Identifier: MIT
#include "archive_search.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <thread>

#include "program_frame.h"
#include "scan_platform.h"

namespace {

struct Search {
    std::vector<ScanItem> items;
    // The directories being searched, from the path given down to the current one.
    std::vector<DirectoryIdentity> open_directories;
};

ScanItem problem_item(const std::string& path, std::string problem, Unreadable reason,
                      ExitStatus status = ExitStatus::cannot_open_archive) {
    return ScanItem{path, std::move(problem), status, {}, reason};
}

void search_directory(Search& search, const std::string& path);

// A file met in a directory or given, of `kind` with links followed.
void add_file(Search& search, const std::string& path, FileKind kind) {
    if (kind == FileKind::other) {
        // Opening a FIFO or a device could wait for ever or have effects of its own.
        search.items.push_back(problem_item(path, NOT_A_REGULAR_FILE, Unreadable::not_regular_file));
        return;
    }
    // A file that is gone by now is checked all the same, and cannot be opened.
    search.items.push_back(ScanItem{path, {}, ExitStatus::ok, {}});
}

void add_entry(Search& search, const std::string& path, FileKind kind, const std::string& name) {
    if (kind == FileKind::directory) {
        search_directory(search, path);
        return;
    }
    if (!ends_with_archive_extension(name)) {
        return;
    }
    if (kind == FileKind::symbolic_link) {
        kind = file_kind(path, true);
        if (kind == FileKind::directory) {
            search.items.push_back(
                problem_item(path, "Symbolic link to a directory, not followed.", Unreadable::link_to_directory));
            return;
        }
    }
    add_file(search, path, kind);
}

void search_directory(Search& search, const std::string& path) {
    std::vector<DirectoryEntry> entries;
    DirectoryIdentity identity{};
    bool lacked_resources = false;
    const std::string reason = list_directory(path, entries, identity, lacked_resources);
    if (lacked_resources) {
        search.items.push_back(problem_item(path, "Not searched for lack of resources: " + reason + ".",
                                            Unreadable::unreadable_directory, STATUS_NOT_CHECKED));
        if (entries.empty()) {
            return;
        }
    } else if (!reason.empty() && entries.empty()) {
        search.items.push_back(
            problem_item(path, "Can't read directory: " + reason + ".", Unreadable::unreadable_directory));
        return;
    }
    if (std::find(search.open_directories.begin(), search.open_directories.end(), identity) !=
        search.open_directories.end()) {
        search.items.push_back(problem_item(path, "Directory loop, not searched again.", Unreadable::directory_loop));
        return;
    }
    if (!reason.empty() && !lacked_resources) {
        search.items.push_back(
            problem_item(path, "Can't read all of the directory: " + reason + ".", Unreadable::partly_read_directory));
    }
    // In the order of the paths they make: a directory's name as if "/" followed it,
    // so the walk gives its items sorted already (where "/" separates folders) and
    // the sort at the end only checks.
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        const std::size_t common = std::min(a.name.size(), b.name.size());
        if (const int order = a.name.compare(0, common, b.name, 0, common); order != 0) {
            return order < 0;
        }
        const auto next = [&](const DirectoryEntry& entry) -> int {
            if (entry.name.size() > common) {
                return static_cast<unsigned char>(entry.name[common]);
            }
            return entry.kind == FileKind::directory ? '/' : -1;
        };
        return next(a) < next(b);
    });
    search.open_directories.push_back(identity);
    for (const DirectoryEntry& entry : entries) {
        add_entry(search, joined_path(path, entry.name), entry.kind, entry.name);
    }
    search.open_directories.pop_back();
}

// Fewer paths than this are looked up by one thread: starting another costs more.
constexpr std::size_t LEAST_PATHS_PER_THREAD = 4096;

// The kind of what each path leads to, links followed. A list of 100,000 paths
// costs as many lookups, which took a third of a whole scan on 8 threads when made
// one after another; up to `threads` threads each look up a share.
std::vector<FileKind> kinds_of(const std::vector<std::string>& paths, unsigned threads) {
    std::vector<FileKind> kinds(paths.size());
    const std::size_t share = std::max(LEAST_PATHS_PER_THREAD, (paths.size() + threads - 1) / threads);
    const auto look_up = [&](std::size_t from) {
        for (std::size_t index = from; index < std::min(paths.size(), from + share); ++index) {
            kinds[index] = file_kind(paths[index], true);
        }
    };
    std::vector<std::thread> helpers;
    std::size_t from = share;
    for (; from < paths.size(); from += share) {
        try {
            helpers.emplace_back(look_up, from);
        } catch (const std::exception&) {
            // No thread or no memory for one: this thread looks up the rest.
            break;
        }
    }
    // This thread takes the first share, and every share no thread was started for.
    look_up(0);
    for (; from < paths.size(); from += share) {
        look_up(from);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return kinds;
}

// False where compared_form gives `path` as it is: no separator doubled or at the
// end, and no "." as a folder. Most paths are so, and need no copy.
bool may_differ_in_compared_form(const std::string& path) {
    const auto separates = [](char c) { return c == '/' || (c == '\\' && backslash_separates_folders()); };
    for (std::size_t at = 0; at < path.size(); ++at) {
        const bool folder_starts = at == 0 || separates(path[at - 1]);
        if ((separates(path[at]) && (at + 1 == path.size() || (at > 0 && separates(path[at - 1])))) ||
            (folder_starts && path[at] == '.' && (at + 1 == path.size() || separates(path[at + 1])))) {
            return true;
        }
    }
    return path.empty();
}

}  // namespace

std::string compared_form(const std::string& path) {
    const auto separates = [](char c) { return c == '/' || (c == '\\' && backslash_separates_folders()); };
    std::string form;
    std::size_t at = 0;
    if (!path.empty() && separates(path[0])) {
        form += path[0];
    }
    while (at < path.size()) {
        while (at < path.size() && separates(path[at])) {
            ++at;
        }
        std::size_t end = at;
        while (end < path.size() && !separates(path[end])) {
            ++end;
        }
        const std::string_view folder(path.data() + at, end - at);
        if (!folder.empty() && folder != ".") {
            if (!form.empty() && !separates(form.back())) {
                form += backslash_separates_folders() ? '\\' : '/';
            }
            form += folder;
        }
        at = end;
    }
    return form.empty() && !path.empty() ? std::string(separates(path[0]) ? path.substr(0, 1) : ".") : form;
}

std::vector<ScanItem> search_archives(const std::vector<std::string>& paths, unsigned threads) {
    Search search;
    const std::vector<FileKind> kinds = kinds_of(paths, threads);
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (kinds[index] == FileKind::directory) {
            search_directory(search, paths[index]);
        } else {
            add_file(search, paths[index], kinds[index]);
        }
    }
    for (ScanItem& item : search.items) {
        if (may_differ_in_compared_form(item.path)) {
            std::string form = compared_form(item.path);
            if (form != item.path) {
                item.compared_path = std::move(form);
            }
        }
    }
    const auto compared = [](const ScanItem& item) -> const std::string& {
        return item.compared_path.empty() ? item.path : item.compared_path;
    };
    // Of the paths to one place, the one written plainly is listed, else the first in byte order.
    const auto before = [&](const ScanItem& a, const ScanItem& b) {
        if (const int order = compared(a).compare(compared(b)); order != 0) {
            return order < 0;
        }
        if (a.compared_path.empty() != b.compared_path.empty()) {
            return a.compared_path.empty();
        }
        return a.path < b.path;
    };
    if (!std::is_sorted(search.items.begin(), search.items.end(), before)) {
        std::sort(search.items.begin(), search.items.end(), before);
    }
    search.items.erase(std::unique(search.items.begin(), search.items.end(),
                                   [&](const ScanItem& a, const ScanItem& b) { return compared(a) == compared(b); }),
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
                if (!path.empty()) {
                    paths.push_back(std::move(path));
                    path.clear();
                }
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
