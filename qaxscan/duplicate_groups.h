// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk_key.h"
#include "exit_status.h"
#include "result_lines.h"

// What the scan keeps of each archive that has a disk key, for the groups of
// archives of the same disk: 28 bytes, the path stays in the scan's item list.
struct KeyedArchive {
    DiskKey key;
    std::uint32_t item;  // index of the archive in the scan's items, which are in path order
    ExitStatus status;
    std::uint16_t found;  // the verdict's values, to give its message again
    std::uint16_t computed;
};

// A run of `count` archives from `first` in the ordered list that share one key.
struct DuplicateGroup {
    std::size_t first;
    std::size_t count;
};

struct DuplicateGroups {
    std::vector<DuplicateGroup> groups;          // in the order of each group's first path
    std::uint64_t damaged_with_intact_twin = 0;  // damaged archives whose group holds an intact one
};

// Orders `archives` so that archives with the same key are together, the intact
// ones first and each part in path order, and returns the groups of two or more.
// Touches no file and starts no thread.
DuplicateGroups group_duplicates(std::vector<KeyedArchive>& archives);

// Appends a row of the groups of one disk in `form` for each member of `group`, one
// of those `group_duplicates` found in `archives`, its verdict given again from what
// was kept; `path_of_item` gives the path of an archive's item.
void append_duplicate_group(std::string& out, const std::vector<KeyedArchive>& archives, const DuplicateGroup& group,
                            const std::function<const std::string&(std::uint32_t item)>& path_of_item, OutputForm form);
