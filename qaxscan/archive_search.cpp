// SPDX-License-Identifier: MIT
#include "archive_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <numeric>
#include <string_view>
#include <thread>
#include <utility>

#include "catalog_reader.h"
#include "program_frame.h"
#include "scan_platform.h"

namespace {

bool separates_folders(char c) { return c == '/' || (c == '\\' && backslash_separates_folders()); }

// Directories the walk holds open at most: enough that it seldom opens one again
// on the way back up, few enough to leave descriptors to the checks.
constexpr std::size_t DIRECTORIES_HELD_AT_MOST = 32;

// A directory on the way from the path given down to the one being searched.
struct Level {
    OpenDirectory directory{};
    FileIdentity identity{};
    std::vector<DirectoryEntry> entries{};  // sorted; those from `next` on are still to be met
    std::size_t next = 0;
    std::size_t name_start = 0;  // where its name begins in the walk's path
    std::size_t length = 0;      // of its own path, the start of the walk's path
    char separator = '\0';       // put between its path and a name, where its path does not end in one
};

struct Search {
    std::vector<ScanItem> items;
    // Every directory entered, and whether it is on the way down to the current one
    // (met again there, it is a loop): one reached again by another path is not
    // searched again.
    std::map<FileIdentity, bool> entered_directories;
    // The path of the entry met last; each level's path is its start.
    std::string path;
    std::vector<Level> levels;
    // Levels whose directory is open, and the shallowest that may be.
    std::size_t held = 0;
    std::size_t shallowest_held = 0;
};

ScanItem problem_item(const std::string& path, std::string problem, Unreadable reason, FileIdentity identity,
                      ExitStatus status = ExitStatus::cannot_open_archive) {
    return ScanItem{path, std::move(problem), status, reason, identity};
}

// A file met in a directory or given, of `kind` and `identity` with links followed.
void add_file(Search& search, const std::string& path, FileKind kind, FileIdentity identity) {
    if (kind == FileKind::other) {
        // Opening a FIFO or a device could wait for ever or have effects of its own.
        search.items.push_back(
            problem_item(path, std::string(NOT_A_REGULAR_FILE), Unreadable::not_regular_file, identity));
        return;
    }
    // A file that is gone by now is checked all the same, and cannot be opened.
    search.items.push_back(ScanItem{path, {}, ExitStatus::ok, Unreadable::cannot_open, identity});
}

void let_go(Search& search, Level& level) {
    if (level.directory.open) {
        close_directory(level.directory);
        --search.held;
    }
}

// Lets go of the shallowest directory held but the deepest level's and the level
// `spared`'s, so that another can be opened; false when there is none.
bool let_go_of_shallowest(Search& search, std::size_t spared) {
    bool skipped = false;
    for (std::size_t at = search.shallowest_held; at + 1 < search.levels.size(); ++at) {
        Level& level = search.levels[at];
        if (level.directory.open && at == spared) {
            skipped = true;
            continue;
        }
        if (!skipped) {
            search.shallowest_held = at + 1;
        }
        if (level.directory.open) {
            let_go(search, level);
            return true;
        }
    }
    return false;
}

// No level is the parent: a directory opened by its whole path.
constexpr std::size_t NO_LEVEL = static_cast<std::size_t>(-1);

// Opens the directory whose path is `path` (the walk's or a start of it) and whose
// name starts at `name_start`, in the directory of level `parent`, by the whole
// path where that is NO_LEVEL. Makes room among the directories held first and,
// short of descriptors, lets go of all but the deepest level's and the parent's and
// tries once more.
std::string open_held(Search& search, std::size_t parent, const std::string& path, std::size_t name_start,
                      OpenDirectory& opened, bool& lacked_resources) {
    if (search.held >= DIRECTORIES_HELD_AT_MOST) {
        let_go_of_shallowest(search, parent);
    }
    const auto open = [&] {
        return parent == NO_LEVEL
                   ? open_directory(nullptr, path, 0, opened, lacked_resources)
                   : open_directory(&search.levels[parent].directory, path, name_start, opened, lacked_resources);
    };
    std::string reason = open();
    if (lacked_resources && let_go_of_shallowest(search, parent)) {
        while (let_go_of_shallowest(search, parent)) {
        }
        reason = open();
    }
    if (reason.empty()) {
        ++search.held;
    }
    return reason;
}

// Makes the deepest level's directory open again where it was let go: by its name
// from the nearest level above that is held, each level between held again too, or
// by the path given. False where it cannot be opened: then the names in it are
// reached by their whole paths.
bool hold_deepest(Search& search) {
    const std::size_t deepest = search.levels.size() - 1;
    if (search.levels[deepest].directory.open) {
        return true;
    }
    std::size_t from = deepest;
    while (from > 0 && !search.levels[from - 1].directory.open) {
        --from;
    }
    for (std::size_t at = from; at <= deepest; ++at) {
        Level& level = search.levels[at];
        const std::string path = search.path.substr(0, level.length);
        bool lacked_resources = false;
        if (!open_held(search, at > 0 ? at - 1 : NO_LEVEL, path, level.name_start, level.directory, lacked_resources)
                 .empty()) {
            return false;
        }
        search.shallowest_held = std::min(search.shallowest_held, at);
    }
    return true;
}

// Leaves the deepest level. Its directory is let go; the one above it, where it was
// let go, is held again through the ".." of the one left while that leads to it.
void leave_level(Search& search) {
    Level& left = search.levels.back();
    if (search.levels.size() > 1 && left.directory.open) {
        Level& above = search.levels[search.levels.size() - 2];
        if (!above.directory.open && open_parent_directory(left.directory, above.identity, above.directory)) {
            ++search.held;
            search.shallowest_held = std::min(search.shallowest_held, search.levels.size() - 2);
        }
    }
    let_go(search, left);
    if (const auto entered = search.entered_directories.find(left.identity);
        entered != search.entered_directories.end()) {
        entered->second = false;
    }
    search.levels.pop_back();
    search.shallowest_held = std::min(search.shallowest_held, search.levels.size());
}

// Enters the directory whose path is the walk's, an entry of the deepest level
// whose name starts at `name_start`, or the path given when no level is left.
void enter_directory(Search& search, std::size_t name_start) {
    const std::string& path = search.path;
    Level level{};
    level.name_start = name_start;
    level.length = path.size();
    // Where the directory above cannot be held, this one is opened by its whole path.
    const std::size_t parent = !search.levels.empty() && hold_deepest(search) ? search.levels.size() - 1 : NO_LEVEL;
    bool lacked_resources = false;
    std::string reason = open_held(search, parent, path, name_start, level.directory, lacked_resources);
    if (reason.empty()) {
        reason = list_directory(level.directory, path, level.entries, SIZE_MAX, level.identity, lacked_resources);
        if (!level.directory.open) {
            --search.held;
        }
    }
    if (lacked_resources) {
        search.items.push_back(problem_item(path, std::string(NOT_SEARCHED_MESSAGE) + reason + ".",
                                            Unreadable::unreadable_directory, level.identity, STATUS_NOT_CHECKED));
        if (level.entries.empty()) {
            let_go(search, level);
            return;
        }
    } else if (!reason.empty() && level.entries.empty()) {
        search.items.push_back(problem_item(path, std::string(UNREADABLE_DIRECTORY_MESSAGE) + reason + ".",
                                            Unreadable::unreadable_directory, level.identity));
        let_go(search, level);
        return;
    }
    if (level.identity.known()) {
        const auto [entered, first_time] = search.entered_directories.try_emplace(level.identity, true);
        if (!first_time) {
            if (entered->second) {
                search.items.push_back(problem_item(path, std::string(DIRECTORY_LOOP_MESSAGE),
                                                    Unreadable::directory_loop, level.identity));
            }
            let_go(search, level);
            return;
        }
    }
    if (!reason.empty() && !lacked_resources) {
        search.items.push_back(problem_item(path, std::string(PARTLY_READ_DIRECTORY_MESSAGE) + reason + ".",
                                            Unreadable::partly_read_directory, level.identity));
    }
    // In the order of the paths they make: a directory's name as if "/" followed it,
    // so the walk gives its items sorted already and the sort at the end only checks.
    std::sort(level.entries.begin(), level.entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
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
    const std::string joined = joined_path(path, "");
    level.separator = joined.size() > path.size() ? joined.back() : '\0';
    search.levels.push_back(std::move(level));
}

// A name of the deepest level that is no directory, whose path is the walk's.
void add_entry(Search& search, const DirectoryEntry& entry, std::size_t name_start) {
    if (!ends_with_archive_extension(entry.name)) {
        return;
    }
    FileKind kind = entry.kind;
    FileIdentity identity = entry.identity;
    if (kind == FileKind::symbolic_link) {
        kind = hold_deepest(search) ? entry_kind(search.levels.back().directory, search.path, name_start, identity)
                                    : file_kind(search.path, true, identity);
        if (kind == FileKind::directory) {
            search.items.push_back(problem_item(search.path, std::string(LINK_TO_DIRECTORY_MESSAGE),
                                                Unreadable::link_to_directory, identity));
            return;
        }
    }
    add_file(search, search.path, kind, identity);
}

// Searches the directory `path` to every depth, each directory read through the one
// that holds it, so that no path is too long to search.
void search_directory(Search& search, const std::string& path) {
    search.path = path;
    enter_directory(search, 0);
    while (!search.levels.empty()) {
        Level& level = search.levels.back();
        if (level.next == level.entries.size()) {
            leave_level(search);
            continue;
        }
        const DirectoryEntry entry = std::move(level.entries[level.next++]);
        search.path.resize(level.length);
        if (level.separator != '\0') {
            search.path += level.separator;
        }
        const std::size_t name_start = search.path.size();
        search.path += entry.name;
        if (entry.kind == FileKind::directory) {
            enter_directory(search, name_start);
        } else {
            add_entry(search, entry, name_start);
        }
    }
}

// Fewer paths than this are looked up by one thread: starting another costs more.
constexpr std::size_t LEAST_PATHS_PER_THREAD = 4096;

// A folder is read for the kinds of the paths in it that come together in a list
// from this many paths on: fewer are looked up one by one for less.
constexpr std::size_t LEAST_PATHS_READ_TOGETHER = 16;
// ... and while it holds at most this many entries for each of those paths: past
// that, reading it would cost more than the look-ups it spares.
constexpr std::size_t ENTRIES_READ_PER_PATH = 8;

// The regular files of the open `folder` whose path is `path`, sorted by name, each
// with its identity, where it holds at most `most` entries and can be read whole;
// else none.
std::vector<DirectoryEntry> regular_files_in(OpenDirectory& folder, const std::string& path, std::size_t most) {
    std::vector<DirectoryEntry> entries;
    FileIdentity identity{};
    bool lacked_resources = false;
    if (!list_directory(folder, path, entries, most + 1, identity, lacked_resources).empty() || entries.size() > most) {
        return {};
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const DirectoryEntry& entry) {
                                     return entry.kind != FileKind::regular_file || !entry.identity.known();
                                 }),
                  entries.end());
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

// The entry of `files` (sorted by name) whose name is `name`, or null.
const DirectoryEntry* file_named(const std::vector<DirectoryEntry>& files, std::string_view name) {
    const auto found = std::lower_bound(
        files.begin(), files.end(), name,
        [](const DirectoryEntry& entry, std::string_view wanted) { return std::string_view(entry.name) < wanted; });
    return found != files.end() && found->name == name ? &*found : nullptr;
}

// The kind and identity of what each path leads to, links followed. A list of
// 100,000 paths costs as many lookups, which took a third of a whole scan on 8
// threads when made one after another; up to `threads` threads each look up a share.
std::vector<FileKind> kinds_of(const std::vector<std::string>& paths, unsigned threads,
                               std::vector<FileIdentity>& identities) {
    std::vector<FileKind> kinds(paths.size());
    identities.resize(paths.size());
    const std::size_t share = std::max(LEAST_PATHS_PER_THREAD, (paths.size() + threads - 1) / threads);
    const auto look_up = [&](std::size_t from) {
        // The paths of one folder come together in a list: each is looked up by its
        // name in that folder, held open, so the system walks the folders before it
        // once, not once a path. Where many come together, the folder is read once
        // instead, and its entries tell which are regular files as they tell the
        // walk; the rest are looked up.
        OpenDirectory folder;
        std::string_view folder_path;
        std::vector<DirectoryEntry> files;
        const std::size_t end = std::min(paths.size(), from + share);
        for (std::size_t index = from; index < end; ++index) {
            const std::string& path = paths[index];
            const std::size_t name_start = last_name_start(path);
            if (name_start == 0 || name_start == path.size()) {
                kinds[index] = file_kind(path, true, identities[index]);
                continue;
            }
            const std::string_view this_folder(path.data(), name_start);
            bool lacked_resources = false;
            if (folder_path != this_folder) {
                close_directory(folder);
                folder_path = this_folder;
                const std::string folder_name(this_folder);
                open_directory(nullptr, folder_name, 0, folder, lacked_resources);
                std::size_t together = 1;
                while (index + together < end && paths[index + together].starts_with(this_folder) &&
                       last_name_start(paths[index + together]) == name_start) {
                    ++together;
                }
                files.clear();
                if (folder.open && together >= LEAST_PATHS_READ_TOGETHER) {
                    files = regular_files_in(folder, folder_name, together * ENTRIES_READ_PER_PATH);
                }
            } else if (!folder.open) {
                open_directory(nullptr, std::string(this_folder), 0, folder, lacked_resources);
            }
            if (const DirectoryEntry* file = file_named(files, std::string_view(path).substr(name_start))) {
                kinds[index] = FileKind::regular_file;
                identities[index] = file->identity;
                continue;
            }
            kinds[index] = folder.open ? entry_kind(folder, path, name_start, identities[index])
                                       : file_kind(path, true, identities[index]);
        }
        close_directory(folder);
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
std::size_t last_name_bounds(const std::string& path, std::size_t& end) {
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
    const std::size_t start = last_name_bounds(path, end);
    FileIdentity identity{};
    file_kind(start == 0 ? std::string(".") : path.substr(0, start), true, identity);
    return identity;
}

// Whether two items of one identity are one place: the same name in the same
// directory. Hard links and links to the file are other names of it and stay.
bool one_place(const ScanItem& a, const ScanItem& b, FileIdentity a_folder, FileIdentity b_folder) {
    std::size_t a_end = 0;
    std::size_t b_end = 0;
    const std::size_t a_start = last_name_bounds(a.path, a_end);
    const std::size_t b_start = last_name_bounds(b.path, b_end);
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

// Sorts `items` by compare_paths of their compared forms and keeps one of each
// place: of the paths to one place, the one written plainly, else the first in byte
// order. The forms that differ from their paths (few do) are made for the sort alone.
void sort_items(std::vector<ScanItem>& items) {
    std::vector<std::pair<std::size_t, std::string>> forms;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (may_differ_in_compared_form(items[index].path)) {
            std::string form = compared_form(items[index].path);
            if (form != items[index].path) {
                forms.emplace_back(index, std::move(form));
            }
        }
    }
    if (forms.empty()) {
        const auto before = [](const ScanItem& a, const ScanItem& b) {
            const int order = compare_paths(a.path, b.path);
            return order != 0 ? order < 0 : a.path < b.path;
        };
        if (!std::is_sorted(items.begin(), items.end(), before)) {
            std::sort(items.begin(), items.end(), before);
        }
        items.erase(
            std::unique(items.begin(), items.end(),
                        [](const ScanItem& a, const ScanItem& b) { return compare_paths(a.path, b.path) == 0; }),
            items.end());
        return;
    }
    std::vector<const std::string*> compared(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        compared[index] = &items[index].path;
    }
    for (const auto& [index, form] : forms) {
        compared[index] = &form;
    }
    const auto plain = [&](std::size_t index) { return compared[index] == &items[index].path; };
    const auto before = [&](std::size_t a, std::size_t b) {
        if (const int order = compare_paths(*compared[a], *compared[b]); order != 0) {
            return order < 0;
        }
        if (plain(a) != plain(b)) {
            return plain(a);
        }
        return items[a].path < items[b].path;
    };
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), before);
    order.erase(
        std::unique(order.begin(), order.end(),
                    [&](std::size_t a, std::size_t b) { return compare_paths(*compared[a], *compared[b]) == 0; }),
        order.end());
    std::vector<ScanItem> sorted;
    sorted.reserve(order.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(items[index]));
    }
    items = std::move(sorted);
}

}  // namespace

std::size_t last_name_start(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !separates_folders(path[start - 1])) {
        --start;
    }
    return start;
}

int compare_paths(std::string_view a, std::string_view b) {
    if (!backslash_separates_folders()) {
        // "/" is the one separator: byte order as it is.
        const int order = a.compare(b);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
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
        // Most paths of a list are files already in their compared form; a deque
        // keeps the others where they were made.
        std::deque<std::string> forms;
        std::vector<const std::string*> compared(paths.size());
        for (std::size_t index = 0; index < paths.size(); ++index) {
            const bool directory = kinds[index] == FileKind::directory;
            if (directory || may_differ_in_compared_form(paths[index])) {
                forms.push_back(compared_form(paths[index]) + (directory ? "/" : ""));
                compared[index] = &forms.back();
            } else {
                compared[index] = &paths[index];
            }
        }
        const auto before = [&](std::size_t a, std::size_t b) { return compare_paths(*compared[a], *compared[b]) < 0; };
        if (!std::is_sorted(walk_order.begin(), walk_order.end(), before)) {
            std::stable_sort(walk_order.begin(), walk_order.end(), before);
        }
    }
    for (const std::size_t index : walk_order) {
        if (kinds[index] == FileKind::directory) {
            search_directory(search, paths[index]);
        } else {
            add_file(search, paths[index], kinds[index], identities[index]);
        }
    }
    sort_items(search.items);
    // One path's search meets each place once: only several paths can lead to one twice.
    if (paths.size() > 1) {
        remove_places_met_again(search.items);
    }
    // A member is copied unless moved.
    return std::move(search.items);
}

bool read_path_list(std::FILE* stream, std::vector<std::string>& paths) {
    std::string path;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        const char* const end = chunk + got;
        for (const char* at = chunk; at < end;) {
            const auto* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
            path.append(at, nul != nullptr ? nul : end);
            if (nul == nullptr) {
                break;
            }
            if (!path.empty()) {
                paths.push_back(std::move(path));
                path.clear();
            }
            at = nul + 1;
        }
    }
    if (!path.empty()) {
        paths.push_back(std::move(path));
    }
    return std::ferror(stream) == 0;
}
