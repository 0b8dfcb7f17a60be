// SPDX-License-Identifier: MIT
#include "catalog_comparison.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "archive_search.h"
#include "result_lines.h"
#include "scan_platform_texts.h"

namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

// The status of an archive not checked for lack of resources.
constexpr auto NOT_CHECKED = static_cast<std::uint8_t>(STATUS_NOT_CHECKED);

// Rows gathered before they are handed on.
constexpr std::size_t ROWS_HANDED_ON_AT = 64 * 1024;

// A change found: indices of the archive in the scan and in the catalogue, NONE where it is not in one.
struct Found {
    std::uint32_t current;
    std::uint32_t earlier;
    Change change;
};

// Whether two messages agree, each run of backslashes and slashes counting as one
// '/' as in paths: a message names the archive's path with the separator of the
// system that wrote it, and a text line here shows a backslash of a name doubled.
bool same_message(std::string_view a, std::string_view b) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    std::size_t at_a = 0;
    std::size_t at_b = 0;
    for (;;) {
        const bool separator_a = at_a < a.size() && is_separator(a[at_a]);
        const bool separator_b = at_b < b.size() && is_separator(b[at_b]);
        if (separator_a != separator_b) {
            return false;
        }
        if (separator_a) {
            while (at_a < a.size() && is_separator(a[at_a])) {
                ++at_a;
            }
            while (at_b < b.size() && is_separator(b[at_b])) {
                ++at_b;
            }
            continue;
        }
        if (at_a == a.size() || at_b == b.size()) {
            return at_a == a.size() && at_b == b.size();
        }
        if (a[at_a++] != b[at_b++]) {
            return false;
        }
    }
}

// The change of an archive at the same path then and now, or false where there is none.
// The verdicts decide first: a damaged archive's key covers its trustworthy records
// only, so it differs from the key the same disk had when it was OK, and from the key
// it has once mended. Another disk is told only between two OK archives; two damaged
// ones whose keys differ are another fault, since neither key covers the whole disk.
bool change_at_same_path(const CatalogRecords& earlier, const CatalogRecord& then, const CatalogRecords& current,
                         const CatalogRecord& now, Change& change) {
    const bool other_key = then.keyed != now.keyed || then.key != now.key;
    if (then.status == 0 && now.status != 0) {
        change = Change::now_damaged;
    } else if (then.status != 0 && now.status == 0) {
        change = Change::now_ok;
    } else if (then.status == 0) {
        if (!other_key) {
            return false;
        }
        change = Change::other_disk;
    } else if (other_key || then.status != now.status ||
               !same_message(record_message(earlier, then), record_message(current, now))) {
        change = Change::other_fault;
    } else {
        return false;
    }
    return true;
}

// The indices of the keyed archives of `records` among `indices`, ordered by key and
// size, each run of one key and size in path order.
std::vector<std::uint32_t> keyed_in_key_order(const CatalogRecords& records,
                                              const std::vector<std::uint32_t>& indices) {
    std::vector<std::uint32_t> keyed;
    std::copy_if(indices.begin(), indices.end(), std::back_inserter(keyed),
                 [&](std::uint32_t index) { return records.records[index].keyed; });
    std::stable_sort(keyed.begin(), keyed.end(), [&](std::uint32_t a, std::uint32_t b) {
        const CatalogRecord& first = records.records[a];
        const CatalogRecord& second = records.records[b];
        return std::tie(first.key, first.file_size) < std::tie(second.key, second.file_size);
    });
    return keyed;
}

// Leaves out of `arrived_keyed` the names of one file but the first in path order of
// those in `arrived` (sorted), and every name of a file that is still at a path the
// catalogue holds: a file is one archive, and it moved only where it left its path.
void keep_one_name_of_each_file(const CatalogRecords& current, const std::vector<std::uint32_t>& arrived,
                                std::vector<std::uint32_t>& arrived_keyed,
                                const std::function<FileIdentity(std::uint32_t place)>& file_at) {
    std::vector<std::pair<FileIdentity, std::uint32_t>> arriving;
    for (const std::uint32_t index : arrived) {
        const FileIdentity file = file_at(current.records[index].line);
        if (file.known()) {
            arriving.emplace_back(file, index);
        }
    }
    if (arriving.empty()) {
        return;
    }
    std::sort(arriving.begin(), arriving.end());
    std::vector<bool> left_out(current.records.size());
    for (std::size_t at = 1; at < arriving.size(); ++at) {
        if (arriving[at].first == arriving[at - 1].first) {
            left_out[arriving[at].second] = true;
        }
    }
    std::vector<bool> is_arrived(current.records.size());
    for (const std::uint32_t index : arrived) {
        is_arrived[index] = true;
    }
    for (std::uint32_t index = 0; index < current.records.size(); ++index) {
        const CatalogRecord& record = current.records[index];
        if (is_arrived[index] || record.not_an_archive || record.place_not_searched) {
            continue;
        }
        const FileIdentity file = file_at(record.line);
        auto held = std::lower_bound(arriving.begin(), arriving.end(), std::pair(file, std::uint32_t{0}));
        for (; file.known() && held != arriving.end() && held->first == file; ++held) {
            left_out[held->second] = true;
        }
    }
    std::erase_if(arrived_keyed, [&left_out](std::uint32_t index) { return left_out[index]; });
}

// The order of the catalogue's record `then` and the scan's `now`, whose paths are one
// place as compared. Where a backslash is a character of a name, d\x and d/x are two
// places: where the two are spelt apart and the other side holds the very spelling
// next, the one without its spelling on the other side comes first. Else 0.
int order_of_spellings(const CatalogRecords& earlier, std::uint32_t then, const CatalogRecords& current,
                       std::uint32_t now) {
    const std::string_view old_path = record_path(earlier, earlier.records[then]);
    const std::string_view new_path = record_path(current, current.records[now]);
    if (backslash_separates_folders() || old_path == new_path) {
        return 0;
    }
    if (then + 1 < earlier.records.size() && record_path(earlier, earlier.records[then + 1]) == new_path) {
        return -1;
    }
    if (now + 1 < current.records.size() && record_path(current, current.records[now + 1]) == old_path) {
        return 1;
    }
    return 0;
}

// Whether the archive `then`, gone from its path, may be the one found `now` at a
// path the catalogue does not hold, the two of one disk key and size. The key of an OK
// archive covers every track record; a damaged one's covers its trustworthy records
// alone, which may be a few that many disks share (blank or formatted tracks before
// a cut), so a damaged archive, then or now, is taken for the same file only with the
// same information header: one that moves keeps it, rotted in a track or not.
bool may_have_moved(const CatalogRecord& then, const CatalogRecord& now) {
    return (then.status == 0 && now.status == 0) || (then.header.read && then.header == now.header);
}

// Whether the scan's path `place`, as a text line shows it, names `path` or, a
// folder, holds it below: "d/./" names the folder "d", and "." or "./" the working
// folder, which holds every relative path.
bool place_holds(std::string_view place, std::string_view path) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    const bool from_root = !place.empty() && is_separator(place.front());
    for (;;) {
        if (!place.empty() && is_separator(place.back())) {
            place.remove_suffix(1);
        } else if (place == ".") {
            place = {};
        } else if (place.size() >= 2 && place.back() == '.' && is_separator(place[place.size() - 2])) {
            place.remove_suffix(1);
        } else {
            break;
        }
    }
    if (place.empty()) {
        const bool from_drive = backslash_separates_folders() && path.size() >= 2 && path[1] == ':';
        return !path.empty() && (from_root ? is_separator(path.front()) : !is_separator(path.front()) && !from_drive);
    }
    return compare_catalog_paths(place, path) == 0 || lies_under(place, path);
}

ChangeRow change_row(const CatalogRecords& earlier, const CatalogRecords& current, const Found& found) {
    ChangeRow row{found.change, {}, found.current != NONE, 0, {}, found.earlier != NONE, 0, {}, {}};
    if (row.found) {
        const CatalogRecord& now = current.records[found.current];
        row.path = record_path(current, now);
        row.status = now.status;
        row.message = record_message(current, now);
        row.reason = record_reason(current, now);
    }
    if (row.listed_before) {
        const CatalogRecord& then = earlier.records[found.earlier];
        row.old_status = then.status;
        row.old_message = record_message(earlier, then);
        row.old_reason = record_reason(earlier, then);
        (row.found ? row.old_path : row.path) = record_path(earlier, then);
    }
    return row;
}

}  // namespace

HeaderMark header_mark(const ScanVerdict& verdict) {
    if (!verdict.listed) {
        return {};
    }
    return HeaderMark{true, verdict.items.info.info_crc, verdict.items.info.creation_time};
}

ChangeCounts compare_with_catalog(const CatalogRecords& earlier, CatalogRecords& current,
                                  const std::vector<std::string>& places_searched,
                                  const std::function<bool(std::string_view path)>& nothing_at,
                                  const std::function<FileIdentity(std::uint32_t place)>& file_at, OutputForm form,
                                  bool damaged_only, const std::function<bool(std::string_view rows)>& write) {
    sort_by_path(current);
    std::vector<std::string> places;
    for (const std::string& place : places_searched) {
        append_escaped_text(places.emplace_back(), place);
    }

    ChangeCounts counts;
    std::vector<Found> changes;
    std::vector<std::uint32_t> gone;
    std::vector<std::uint32_t> arrived;
    std::vector<std::uint32_t> places_not_searched;
    std::vector<std::uint32_t> places_not_searched_then;
    const auto earlier_count = static_cast<std::uint32_t>(earlier.records.size());
    const auto current_count = static_cast<std::uint32_t>(current.records.size());
    std::uint32_t then = 0;
    std::uint32_t now = 0;
    while (then < earlier_count || now < current_count) {
        int order = then == earlier_count  ? 1
                    : now == current_count ? -1
                                           : compare_catalog_paths(record_path(earlier, earlier.records[then]),
                                                                   record_path(current, current.records[now]));
        if (order == 0) {
            order = order_of_spellings(earlier, then, current, now);
        }
        if (order >= 0 && current.records[now].not_an_archive) {
            // No archive now, nor a place that may hide one: not compared, and an archive
            // the catalogue held at its path is gone from there.
            ++now;
        } else if (order <= 0 && earlier.records[then].not_an_archive) {
            ++then;
        } else if (order >= 0 && current.records[now].place_not_searched) {
            // Not an archive: its line shows, and what the catalogue held there and below is not compared.
            changes.push_back(Found{now, order == 0 ? then++ : NONE, Change::not_searched});
            places_not_searched.push_back(now++);
        } else if (order <= 0 && earlier.records[then].place_not_searched) {
            // Not an archive that went missing: a place the catalogue could not search, and the scan has no such line.
            changes.push_back(Found{NONE, then, Change::not_searched_then});
            places_not_searched_then.push_back(then++);
        } else if (order < 0) {
            gone.push_back(then++);
        } else if (order > 0) {
            arrived.push_back(now++);
        } else if (current.records[now].status == NOT_CHECKED || earlier.records[then].status == NOT_CHECKED) {
            // Not checked for lack of resources, now or then: that says nothing about the
            // archive, so there are not two verdicts to compare, and its line says so.
            const bool now_not_checked = current.records[now].status == NOT_CHECKED;
            changes.push_back(Found{now++, then++, now_not_checked ? Change::not_checked : Change::not_checked_then});
        } else {
            Change change{};
            if (change_at_same_path(earlier, earlier.records[then], current, current.records[now], change)) {
                changes.push_back(Found{now, then, change});
            } else {
                ++counts.unchanged;
            }
            ++then;
            ++now;
        }
    }

    // An archive of the catalogue inside a place not searched may be there still: not missing, nor moved.
    std::erase_if(gone, [&](std::uint32_t index) {
        const std::string_view path = record_path(earlier, earlier.records[index]);
        const bool hidden = std::any_of(
            places_not_searched.begin(), places_not_searched.end(),
            [&](std::uint32_t place) { return lies_under(record_path(current, current.records[place]), path); });
        counts.not_compared += hidden ? 1 : 0;
        return hidden;
    });

    // The archives gone that lie in a place searched: those outside were not looked for.
    std::vector<bool> looked_for(earlier_count);
    for (const std::uint32_t index : gone) {
        const std::string_view path = record_path(earlier, earlier.records[index]);
        looked_for[index] = std::any_of(places.begin(), places.end(),
                                        [&](const std::string& place) { return place_holds(place, path); });
    }

    // Pairs the archives gone and arrived with the same key and size, in path order.
    // One found inside a place the catalogue did not search pairs too: the disk was in
    // the collection then and is now, and the archive gone would else be called missing.
    // One gone from outside the places searched has left its path only where nothing is there now.
    std::vector<bool> gone_moved(earlier_count);
    std::vector<bool> arrived_moved(current_count);
    const std::vector<std::uint32_t> gone_keyed = keyed_in_key_order(earlier, gone);
    std::vector<std::uint32_t> arrived_keyed = keyed_in_key_order(current, arrived);
    if (!gone_keyed.empty() && !arrived_keyed.empty()) {
        keep_one_name_of_each_file(current, arrived, arrived_keyed, file_at);
    }
    const auto key_and_size = [](const CatalogRecord& record) { return std::tie(record.key, record.file_size); };
    for (std::size_t g = 0, a = 0; g < gone_keyed.size() && a < arrived_keyed.size();) {
        const CatalogRecord& old_one = earlier.records[gone_keyed[g]];
        const CatalogRecord& new_one = current.records[arrived_keyed[a]];
        if (key_and_size(old_one) < key_and_size(new_one)) {
            ++g;
        } else if (key_and_size(new_one) < key_and_size(old_one)) {
            ++a;
        } else {
            // The runs of this key and size, paired in path order where they fit.
            std::size_t gone_end = g;
            while (gone_end < gone_keyed.size() &&
                   key_and_size(earlier.records[gone_keyed[gone_end]]) == key_and_size(old_one)) {
                ++gone_end;
            }
            std::size_t arrived_end = a;
            while (arrived_end < arrived_keyed.size() &&
                   key_and_size(current.records[arrived_keyed[arrived_end]]) == key_and_size(old_one)) {
                ++arrived_end;
            }
            for (; g < gone_end; ++g) {
                const std::uint32_t gone_index = gone_keyed[g];
                if (!looked_for[gone_index] && !nothing_at(record_path(earlier, earlier.records[gone_index]))) {
                    continue;
                }
                for (std::size_t at = a; at < arrived_end; ++at) {
                    if (!arrived_moved[arrived_keyed[at]] &&
                        may_have_moved(earlier.records[gone_keyed[g]], current.records[arrived_keyed[at]])) {
                        changes.push_back(Found{arrived_keyed[at], gone_keyed[g], Change::moved});
                        gone_moved[gone_keyed[g]] = true;
                        arrived_moved[arrived_keyed[at]] = true;
                        break;
                    }
                }
            }
            a = arrived_end;
        }
    }
    for (const std::uint32_t index : gone) {
        if (gone_moved[index]) {
            continue;
        }
        // An archive of the catalogue in none of the places searched was not looked for: not missing.
        if (looked_for[index]) {
            changes.push_back(Found{NONE, index, Change::missing});
        } else {
            ++counts.not_compared;
        }
    }
    for (const std::uint32_t index : arrived) {
        if (arrived_moved[index]) {
            continue;
        }
        // An archive found inside a place the catalogue did not search may have been there then: not new.
        const std::string_view path = record_path(current, current.records[index]);
        if (std::any_of(places_not_searched_then.begin(), places_not_searched_then.end(), [&](std::uint32_t place) {
                return lies_under(record_path(earlier, earlier.records[place]), path);
            })) {
            ++counts.not_compared;
        } else {
            changes.push_back(Found{index, NONE, Change::new_archive});
        }
    }

    const auto path_of = [&](const Found& found) {
        return found.current != NONE ? record_path(current, current.records[found.current])
                                     : record_path(earlier, earlier.records[found.earlier]);
    };
    std::stable_sort(changes.begin(), changes.end(),
                     [&](const Found& a, const Found& b) { return compare_catalog_paths(path_of(a), path_of(b)) < 0; });
    std::string rows;
    if (form == OutputForm::csv) {
        append_change_csv_header(rows);
    }
    bool writing = true;
    for (const Found& found : changes) {
        if (found.change == Change::not_searched) {
            ++counts.places_not_searched;
        } else if (found.change == Change::not_searched_then) {
            ++counts.places_not_searched_then;
        } else if (found.change == Change::not_checked) {
            ++counts.archives_not_checked;
        } else if (found.change == Change::not_checked_then) {
            ++counts.archives_not_checked_then;
        } else {
            ++counts.changed[static_cast<std::size_t>(found.change)];
        }
        if (!writing || (damaged_only && found.current != NONE && current.records[found.current].status == 0)) {
            continue;
        }
        append_change_row(rows, change_row(earlier, current, found), form);
        if (rows.size() >= ROWS_HANDED_ON_AT) {
            writing = write(rows);
            rows.clear();
        }
    }
    if (writing && !rows.empty()) {
        write(rows);
    }
    return counts;
}

bool changes_since_catalog(std::string_view catalog_text, CatalogRecords& current,
                           const std::vector<std::string>& places_searched, OutputForm form, bool damaged_only,
                           std::string& rows, ChangeCounts& counts, std::string& error) {
    CatalogRecords earlier;
    if (!read_catalog(catalog_text, earlier, error)) {
        return false;
    }
    counts = compare_with_catalog(
        earlier, current, places_searched, [](std::string_view) { return false; },
        [](std::uint32_t) { return FileIdentity{}; }, form, damaged_only,
        [&rows](std::string_view batch) {
            rows += batch;
            return true;
        });
    return true;
}
