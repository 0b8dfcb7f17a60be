// SPDX-License-Identifier: MIT
#include "duplicate_groups.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "archive_verification.h"

DuplicateGroups group_duplicates(std::vector<KeyedArchive>& archives) {
    std::sort(archives.begin(), archives.end(), [](const KeyedArchive& a, const KeyedArchive& b) {
        return std::tuple(a.key, a.status != ExitStatus::ok, a.item) <
               std::tuple(b.key, b.status != ExitStatus::ok, b.item);
    });
    DuplicateGroups found;
    // Each group with its first path's index, which no other group shares.
    std::vector<std::pair<std::uint32_t, DuplicateGroup>> groups;
    for (std::size_t first = 0; first < archives.size();) {
        std::size_t end = first + 1;
        std::uint32_t first_item = archives[first].item;
        while (end < archives.size() && archives[end].key == archives[first].key) {
            first_item = std::min(first_item, archives[end].item);
            ++end;
        }
        if (end - first > 1) {
            groups.emplace_back(first_item, DuplicateGroup{first, end - first});
            if (archives[first].status == ExitStatus::ok) {
                for (std::size_t member = first; member < end; ++member) {
                    found.damaged_with_intact_twin += archives[member].status != ExitStatus::ok ? 1 : 0;
                }
            }
        }
        first = end;
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [first_item, group] : groups) {
        found.groups.push_back(group);
    }
    return found;
}

void append_duplicate_group(std::string& out, const std::vector<KeyedArchive>& archives, const DuplicateGroup& group,
                            const std::function<const std::string&(std::uint32_t item)>& path_of_item,
                            OutputForm form) {
    for (std::size_t member = group.first; member < group.first + group.count; ++member) {
        const KeyedArchive& archive = archives[member];
        const std::string& path = path_of_item(archive.item);
        ScanVerdict verdict{};
        verdict.status = archive.status;
        verdict.message = bare_fault_message(ArchiveVerdict{archive.status, archive.found, archive.computed, 0, 0},
                                             path.c_str());
        verdict.listed = true;
        verdict.key = archive.key;
        append_result_line(out, path, verdict, RowKind::duplicate_member, form);
    }
}
