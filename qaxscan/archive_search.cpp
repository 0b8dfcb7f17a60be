// SPDX-License-Identifier: MIT
#include "archive_search.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <set>
#include <string_view>
#include <thread>

#include "program_frame.h"
#include "scan_platform.h"

namespace {

bool separates_folders(char c) { return c == '/' || (c == '\\' && backslash_separates_folders()); }

struct Search {
    std::vector<ScanItem> items;
    // The directories being searched, from the path given down to the current one.
    std::vector<FileIdentity> open_directories;
    // Every directory entered: one reached again by another path is not searched again.
    std::set<FileIdentity> searched_directories;
};

ScanItem problem_item(const std::string& path, std::string problem, Unreadable reason, FileIdentity identity,
                      ExitStatus status = ExitStatus::cannot_open_archive) {
    return ScanItem{path, std::move(problem), status, {}, reason, identity};
}

void search_directory(Search& search, const std::string& path);

// A file met in a directory or given, of `kind` and `identity` with links followed.
void add_file(Search& search, const std::string& path, FileKind kind, FileIdentity identity) {
    if (kind == FileKind::other) {
        // Opening a FIFO or a device could wait for ever or have effects of its own.
        search.items.push_back(problem_item(path, NOT_A_REGULAR_FILE, Unreadable::not_regular_file, identity));
        return;
    }
    // A file that is gone by now is checked all the same, and cannot be opened.
    search.items.push_back(ScanItem{path, {}, ExitStatus::ok, {}, Unreadable::cannot_open, identity});
}

void add_entry(Search& search, const std::string& path, const DirectoryEntry& entry) {
    if (entry.kind == FileKind::directory) {
        search_directory(search, path);
        return;
    }
    if (!ends_with_archive_extension(entry.name)) {
        return;
    }
    FileKind kind = entry.kind;
    FileIdentity identity = entry.identity;
    if (kind == FileKind::symbolic_link) {
        kind = file_kind(path, true, identity);
        if (kind == FileKind::directory) {
            search.items.push_back(problem_item(path, "Symbolic link to a directory, not followed.",
                                                Unreadable::link_to_directory, identity));
            return;
        }
    }
    add_file(search, path, kind, identity);
}

void search_directory(Search& search, const std::string& path) {
    std::vector<DirectoryEntry> entries;
    FileIdentity identity{};
    bool lacked_resources = false;
    const std::string reason = list_directory(path, entries, identity, lacked_resources);
    if (lacked_resources) {
        search.items.push_back(problem_item(path, "Not searched for lack of resources: " + reason + ".",
                                            Unreadable::unreadable_directory, identity, STATUS_NOT_CHECKED));
        if (entries.empty()) {
            return;
        }
    } else if (!reason.empty() && entries.empty()) {
        search.items.push_back(
            problem_item(path, "Can't read directory: " + reason + ".", Unreadable::unreadable_directory, identity));
        return;
    }
    if (std::find(search.open_directories.begin(), search.open_directories.end(), identity) !=
        search.open_directories.end()) {
        search.items.push_back(
            problem_item(path, "Directory loop, not searched again.", Unreadable::directory_loop, identity));
        return;
    }
    if (identity.known() && !search.searched_directories.insert(identity).second) {
        return;
    }
    if (!reason.empty() && !lacked_resources) {
        search.items.push_back(problem_item(path, "Can't read all of the directory: " + reason + ".",
                                            Unreadable::partly_read_directory, identity));
    }
    // In the order of the paths they make: a directory's name as if "/" followed it,
    // so the walk gives its items sorted already and the sort at the end only checks.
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
        add_entry(search, joined_path(path, entry.name), entry);
    }
    search.open_directories.pop_back();
}

// Fewer paths than this are looked up by one thread: starting another costs more.
constexpr std::size_t LEAST_PATHS_PER_THREAD = 4096;

// The kind and identity of what each path leads to, links followed. A list of
// 100,000 paths costs as many lookups, which took a third of a whole scan on 8
// threads when made one after another; up to `threads` threads each look up a share.
std::vector<FileKind> kinds_of(const std::vector<std::string>& paths, unsigned threads,
                               std::vector<FileIdentity>& identities) {
    std::vector<FileKind> kinds(paths.size());
    identities.resize(paths.size());
    const std::size_t share = std::max(LEAST_PATHS_PER_THREAD, (paths.size() + threads - 1) / threads);
    const auto look_up = [&](std::size_t from) {
        for (std::size_t index = from; index < std::min(paths.size(), from + share); ++index) {
            kinds[index] = file_kind(paths[index], true, identities[index]);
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
    const auto separates = separates_folders;
    for (std::size_t at = 0; at < path.size(); ++at) {
        const bool folder_starts = at == 0 || separates(path[at - 1]);
        if ((separates(path[at]) && (at + 1 == path.size() || (at > 0 && separates(path[at - 1])))) ||
            (folder_starts && path[at] == '.' && (at + 1 == path.size() || separates(path[at + 1])))) {
            return true;
        }
    }
    return path.empty();
}

// Where the last name of `path` starts, trailing separators left out: its length
// when it has no folder before that name.
std::size_t last_name_start(const std::string& path, std::size_t& end) {
    end = path.size();
    while (end > 1 && separates_folders(path[end - 1])) {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && !separates_folders(path[start - 1])) {
        --start;
    }
    return start;
}

// The identity of the directory that holds the last name of `path` (of "." for a
// name alone), unknown where it cannot be looked up.
FileIdentity folder_identity(const std::string& path) {
    std::size_t end = 0;
    const std::size_t start = last_name_start(path, end);
    FileIdentity identity{};
    file_kind(start == 0 ? std::string(".") : path.substr(0, start), true, identity);
    return identity;
}

// Whether two items of one identity are one place: the same name in the same
// directory. Hard links and links to the file are other names of it and stay.
bool one_place(const ScanItem& a, const ScanItem& b, FileIdentity a_folder, FileIdentity b_folder) {
    std::size_t a_end = 0;
    std::size_t b_end = 0;
    const std::size_t a_start = last_name_start(a.path, a_end);
    const std::size_t b_start = last_name_start(b.path, b_end);
    return a_folder.known() && a_folder == b_folder &&
           same_entry_name(a.path.substr(a_start, a_end - a_start), b.path.substr(b_start, b_end - b_start));
}

// Takes out each item that is a place listed before it under another path (given
// in another spelling, through a link to a folder, or both given and found).
void remove_places_met_again(std::vector<ScanItem>& items) {
    std::vector<std::size_t> known;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].identity.known()) {
            known.push_back(index);
        }
    }
    std::stable_sort(known.begin(), known.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].identity < items[b].identity; });
    std::vector<bool> met_again(items.size());
    bool any = false;
    for (std::size_t first = 0; first < known.size();) {
        std::size_t end = first + 1;
        while (end < known.size() && items[known[end]].identity == items[known[first]].identity) {
            ++end;
        }
        // Few files have more than one path: their folders are looked up only then.
        if (end - first > 1) {
            std::vector<FileIdentity> folders;
            for (std::size_t at = first; at < end; ++at) {
                folders.push_back(folder_identity(items[known[at]].path));
            }
            for (std::size_t later = first + 1; later < end; ++later) {
                for (std::size_t earlier = first; earlier < later && !met_again[known[later]]; ++earlier) {
                    if (!met_again[known[earlier]] && one_place(items[known[earlier]], items[known[later]],
                                                                folders[earlier - first], folders[later - first])) {
                        met_again[known[later]] = true;
                        any = true;
                    }
                }
            }
        }
        first = end;
    }
    if (any) {
        // Each item is tested where it was before any was moved.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const ScanItem& item) {
                                       return met_again[static_cast<std::size_t>(&item - items.data())];
                                   }),
                    items.end());
    }
}

}  // namespace

int compare_paths(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t at = 0; at < common; ++at) {
        if (a[at] != b[at]) {
            const int x = separates_folders(a[at]) ? '/' : static_cast<unsigned char>(a[at]);
            const int y = separates_folders(b[at]) ? '/' : static_cast<unsigned char>(b[at]);
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string compared_form(const std::string& path) {
    const auto separates = separates_folders;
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
    std::vector<FileIdentity> identities;
    const std::vector<FileKind> kinds = kinds_of(paths, threads, identities);
    // In the order of the items they lead to, so that of the paths to one directory
    // the one listed first is the one searched.
    std::vector<std::size_t> walk_order(paths.size());
    std::iota(walk_order.begin(), walk_order.end(), std::size_t{0});
    if (paths.size() > 1) {
        std::vector<std::string> forms(paths.size());
        for (std::size_t index = 0; index < paths.size(); ++index) {
            forms[index] = compared_form(paths[index]) + (kinds[index] == FileKind::directory ? "/" : "");
        }
        std::stable_sort(walk_order.begin(), walk_order.end(),
                         [&](std::size_t a, std::size_t b) { return compare_paths(forms[a], forms[b]) < 0; });
    }
    for (const std::size_t index : walk_order) {
        if (kinds[index] == FileKind::directory) {
            search_directory(search, paths[index]);
        } else {
            add_file(search, paths[index], kinds[index], identities[index]);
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
        if (const int order = compare_paths(compared(a), compared(b)); order != 0) {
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
    search.items.erase(
        std::unique(search.items.begin(), search.items.end(),
                    [&](const ScanItem& a, const ScanItem& b) { return compare_paths(compared(a), compared(b)) == 0; }),
        search.items.end());
    // One path's search meets each place once: only several paths can lead to one twice.
    if (paths.size() > 1) {
        remove_places_met_again(search.items);
    }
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
