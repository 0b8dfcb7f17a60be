// SPDX-License-Identifier: MIT
#include "duplicate_groups.h"

#include <algorithm>
#include <limits>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive_verification.h"

static_assert(sizeof(KeyedArchive) <= 56, "the manual page gives 56 bytes per archive");

namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

// A record as one number, so that records sort and hash as numbers.
std::uint64_t packed(const TrackEvidence& record) {
    return std::uint64_t{record.number} << 32 | std::uint64_t{record.Ulength} << 16 | record.USUM;
}

// The unpacked length and USUM alone, whatever the track.
std::uint32_t contents(std::uint64_t record) { return static_cast<std::uint32_t>(record); }

bool is_damaged(const KeyedArchive& archive) { return archive.status != ExitStatus::ok; }

std::span<const TrackEvidence> records_of(const KeyedArchive& archive) {
    return {archive.records, archive.records_kept};
}

bool all_records_kept(const KeyedArchive& archive) { return archive.records_kept == archive.tracks_trusted; }

// The records of an archive, sorted, with the contents that recur on another track of it.
struct SortedRecords {
    std::vector<std::uint64_t> records;
    std::vector<std::uint32_t> recurring;  // sorted

    explicit SortedRecords(const KeyedArchive& archive) {
        for (const TrackEvidence& record : records_of(archive)) {
            records.push_back(packed(record));
        }
        std::sort(records.begin(), records.end());
        records.erase(std::unique(records.begin(), records.end()), records.end());
        std::vector<std::uint32_t> seen;
        for (const std::uint64_t record : records) {
            seen.push_back(contents(record));
        }
        std::sort(seen.begin(), seen.end());
        for (std::size_t index = 1; index < seen.size(); ++index) {
            if (seen[index] == seen[index - 1] && (recurring.empty() || recurring.back() != seen[index])) {
                recurring.push_back(seen[index]);
            }
        }
    }
    bool holds(std::uint64_t record) const { return std::binary_search(records.begin(), records.end(), record); }
    bool recurs(std::uint64_t record) const {
        return std::binary_search(recurring.begin(), recurring.end(), contents(record));
    }
};

// How many different intact disks hold a record that some damaged archive holds.
struct RecordSlot {
    std::uint32_t disks = 0;
    std::uint32_t first_disk = NONE;
    std::uint32_t last_disk = NONE;
};

// The records of the damaged archives, each with the intact disks that hold it: an
// open-addressing table, with a filter of 16 bits per record in front, since most
// records of intact disks are held by no damaged archive and a miss then costs one
// bit. 33 to 66 bytes per record.
class RecordTable {
public:
    // Room for `records` different records. Throws std::bad_alloc.
    explicit RecordTable(std::size_t records) {
        unsigned bits = 4;
        while ((std::size_t{1} << bits) < records + records / 2 + 1) {
            ++bits;
        }
        bits_ = bits;
        keys_.assign(std::size_t{1} << bits, FREE);
        slots_.resize(std::size_t{1} << bits);
        filter_.assign((std::size_t{1} << bits) / 4, 0);
    }
    // Adds `record`, at most the number of records room was made for.
    void add(std::uint64_t record) {
        std::size_t at = home(record);
        while (keys_[at] != FREE && keys_[at] != record) {
            at = (at + 1) & (keys_.size() - 1);
        }
        keys_[at] = record;
        const std::size_t bit = filter_bit(record);
        filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    // The slot of `record`, or null where it was not added.
    RecordSlot* find(std::uint64_t record) {
        const std::size_t bit = filter_bit(record);
        if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) {
            return nullptr;
        }
        for (std::size_t at = home(record); keys_[at] != FREE; at = (at + 1) & (keys_.size() - 1)) {
            if (keys_[at] == record) {
                return &slots_[at];
            }
        }
        return nullptr;
    }
    // The slot of `record`, which was added.
    const RecordSlot& at(std::uint64_t record) const {
        std::size_t at = home(record);
        while (keys_[at] != record) {
            at = (at + 1) & (keys_.size() - 1);
        }
        return slots_[at];
    }

private:
    static constexpr std::uint64_t FREE = std::numeric_limits<std::uint64_t>::max();  // no record is
    static std::uint64_t mixed(std::uint64_t record) { return record * 0x9E3779B97F4A7C15u; }
    std::size_t home(std::uint64_t record) const { return static_cast<std::size_t>(mixed(record) >> (64 - bits_)); }
    // The filter has 16 bits per slot, from the top bits of a second mix: low bits of a
    // product see only the low bits of the record, its USUM, which a collection's
    // records share across tracks and disks, so that nearly every record would pass.
    std::size_t filter_bit(std::uint64_t record) const {
        return static_cast<std::size_t>((record * 0xC2B2AE3D27D4EB4Fu) >> (64 - bits_ - 4));
    }
    unsigned bits_ = 0;
    std::vector<std::uint64_t> keys_;
    std::vector<RecordSlot> slots_;
    std::vector<std::uint64_t> filter_;
};

struct Disk {
    std::uint32_t first_member;  // index in the intact members sorted by key
    std::uint32_t members;
};

struct Search {
    const std::vector<KeyedArchive>& archives;
    std::vector<std::uint32_t> intact;  // the intact archives with a key, by key and path
    std::vector<Disk> disks;            // one per key among them
    // The same, by their first member's path: the order their records were kept in,
    // so that reading them all goes through memory once, front to back.
    std::vector<std::uint32_t> disks_in_path_order{};
    RecordTable slots;

    const KeyedArchive& representative(std::uint32_t disk) const { return archives[intact[disks[disk].first_member]]; }
    // Whether `disk` has a member that is not the file `file`.
    bool held_apart_from(std::uint32_t disk, std::uint32_t file) const {
        for (std::uint32_t member = 0; member < disks[disk].members; ++member) {
            if (archives[intact[disks[disk].first_member + member]].file != file) {
                return true;
            }
        }
        return false;
    }
};

// The disk whose key is `key`, or NONE.
std::uint32_t disk_with_key(const Search& search, const DiskKey& key) {
    const auto found = std::lower_bound(search.disks.begin(), search.disks.end(), key,
                                        [&](const Disk& disk, const DiskKey& wanted) {
                                            return search.archives[search.intact[disk.first_member]].key < wanted;
                                        });
    if (found == search.disks.end() || !(search.archives[search.intact[found->first_member]].key == key)) {
        return NONE;
    }
    return static_cast<std::uint32_t>(found - search.disks.begin());
}

// Each intact disk's records that some damaged archive holds, counted once per disk;
// with `postings`, also the disks that hold each record of `wanted`.
void count_records(Search& search, const std::vector<std::uint64_t>* wanted,
                   std::vector<std::pair<std::uint64_t, std::uint32_t>>* postings) {
    for (const std::uint32_t disk : search.disks_in_path_order) {
        const KeyedArchive& archive = search.representative(disk);
        if (!all_records_kept(archive)) {
            continue;
        }
        for (const TrackEvidence& evidence : records_of(archive)) {
            const std::uint64_t record = packed(evidence);
            if (postings != nullptr) {
                if (std::binary_search(wanted->begin(), wanted->end(), record) &&
                    (postings->empty() || *postings->rbegin() != std::pair(record, disk))) {
                    postings->emplace_back(record, disk);
                }
                continue;
            }
            RecordSlot* const slot = search.slots.find(record);
            if (slot != nullptr && slot->last_disk != disk) {
                slot->last_disk = disk;
                slot->first_disk = slot->disks == 0 ? disk : slot->first_disk;
                ++slot->disks;
            }
        }
    }
}

// A damaged archive's answer, with the disks that fit it.
struct Finding {
    TwinAnswer answer = TwinAnswer::no_evidence;
    std::vector<std::uint32_t> fitting{};
    std::uint32_t distinguishing = 0;
};

// The disks that hold `rarest` (every disk that fits holds it): from `postings` where
// more than one does.
std::vector<std::uint32_t> disks_holding(const Search& search, std::uint64_t rarest,
                                         const std::vector<std::pair<std::uint64_t, std::uint32_t>>& postings) {
    const RecordSlot& slot = search.slots.at(rarest);
    if (slot.disks == 1) {
        return {slot.first_disk};
    }
    std::vector<std::uint32_t> disks;
    for (auto at = std::lower_bound(postings.begin(), postings.end(), std::pair(rarest, std::uint32_t{0}));
         at != postings.end() && at->first == rarest; ++at) {
        disks.push_back(at->second);
    }
    return disks;
}

Finding find_twin(const Search& search, const KeyedArchive& damaged, std::uint64_t rarest,
                  const std::vector<std::pair<std::uint64_t, std::uint32_t>>& postings) {
    Finding finding;
    if (damaged.tracks_trusted == 0) {
        return finding;
    }
    finding.answer = TwinAnswer::no_twin_found;
    if (!all_records_kept(damaged)) {
        // Compared by its key alone, which covers more records than any disk needs to be told apart.
        const std::uint32_t disk = disk_with_key(search, damaged.key);
        if (disk != NONE && search.held_apart_from(disk, damaged.file)) {
            finding.answer = TwinAnswer::intact_twin;
            finding.fitting.push_back(disk);
            finding.distinguishing = damaged.tracks_trusted;
        }
        return finding;
    }
    if (rarest == NONE) {
        return finding;
    }
    const SortedRecords own(damaged);
    for (const std::uint32_t disk : disks_holding(search, rarest, postings)) {
        if (!search.held_apart_from(disk, damaged.file)) {
            continue;
        }
        const SortedRecords candidate(search.representative(disk));
        if (std::all_of(own.records.begin(), own.records.end(),
                        [&](std::uint64_t record) { return candidate.holds(record); })) {
            finding.fitting.push_back(disk);
        }
    }
    if (finding.fitting.empty()) {
        return finding;
    }
    finding.answer = TwinAnswer::candidates;
    if (finding.fitting.size() == 1) {
        const SortedRecords disk(search.representative(finding.fitting[0]));
        for (const std::uint64_t record : own.records) {
            finding.distinguishing += search.slots.at(record).disks == 1 && !own.recurs(record) && !disk.recurs(record)
                                          ? 1
                                          : 0;
        }
        if (finding.distinguishing >= DISTINGUISHING_RECORDS_NEEDED) {
            finding.answer = TwinAnswer::intact_twin;
        }
    }
    return finding;
}

// The record of `damaged` that the fewest intact disks hold, or NONE where one is held by none.
std::uint64_t rarest_record(const Search& search, const KeyedArchive& damaged) {
    std::uint64_t rarest = NONE;
    std::uint32_t fewest = NONE;
    for (const TrackEvidence& evidence : records_of(damaged)) {
        const std::uint64_t record = packed(evidence);
        const std::uint32_t disks = search.slots.at(record).disks;
        if (disks == 0) {
            return NONE;
        }
        if (disks < fewest) {
            fewest = disks;
            rarest = record;
        }
    }
    return rarest;
}

// A key as two numbers that order as its bytes do.
std::pair<std::uint64_t, std::uint64_t> key_order(const DiskKey& key) {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (std::size_t at = 0; at < 8; ++at) {
        high = high << 8 | key.bytes[at];
        low = low << 8 | key.bytes[at + 8];
    }
    return {high, low};
}

// Sorts the archives `indexes` by key, then item: on numbers taken once, not on the
// keys' bytes compared again and again from archives spread through memory.
void sort_by_key_and_item(const std::vector<KeyedArchive>& archives, std::vector<std::uint32_t>& indexes) {
    struct Ordered {
        std::pair<std::uint64_t, std::uint64_t> key;
        std::uint32_t item;
        std::uint32_t index;
    };
    std::vector<Ordered> ordered;
    ordered.reserve(indexes.size());
    for (const std::uint32_t index : indexes) {
        ordered.push_back(Ordered{key_order(archives[index].key), archives[index].item, index});
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const Ordered& a, const Ordered& b) { return std::tie(a.key, a.item) < std::tie(b.key, b.item); });
    for (std::size_t at = 0; at < ordered.size(); ++at) {
        indexes[at] = ordered[at].index;
    }
}

void append_count_text(std::string& out, std::uint64_t count) { out += std::to_string(count); }

// The evidence of `row` in words, for a damaged archive.
std::string evidence_words(const std::vector<KeyedArchive>& archives, const DuplicateRow& row) {
    const KeyedArchive& archive = archives[row.archive];
    std::string words;
    switch (row.answer) {
    case TwinAnswer::intact_twin:
    case TwinAnswer::candidates:
        append_count_text(words, archive.tracks_trusted);
        words += " of ";
        append_count_text(words, row.disk_tracks);
        words += row.disk_tracks == 1 ? " track agree" : " tracks agree";
        words += ", none differs";
        if (row.answer == TwinAnswer::candidates) {
            if (row.fitting_disks > 1) {
                words += ", but ";
                append_count_text(words, row.fitting_disks);
                words += " disks fit";
            } else {
                words += ", but only ";
                append_count_text(words, row.distinguishing);
                words += " of the ";
                append_count_text(words, DISTINGUISHING_RECORDS_NEEDED);
                words += " needed tell disks apart";
            }
        }
        break;
    case TwinAnswer::no_twin_found:
        words += "no intact disk agrees on all ";
        append_count_text(words, archive.tracks_trusted);
        words += archive.tracks_trusted == 1 ? " track" : " tracks";
        break;
    case TwinAnswer::no_evidence:
        words += "no track header is intact";
        break;
    case TwinAnswer::intact:
        break;
    }
    return words;
}

// The number of different files among `lines[first]` to `lines[end - 1]`.
template <typename Line, typename FileOf>
std::size_t files_among(const std::vector<Line>& lines, std::size_t first, std::size_t end, FileOf file_of) {
    std::vector<std::uint32_t> files;
    for (std::size_t at = first; at < end; ++at) {
        files.push_back(file_of(lines[at]));
    }
    std::sort(files.begin(), files.end());
    return static_cast<std::size_t>(std::unique(files.begin(), files.end()) - files.begin());
}

// Marks each line from `first` on whose file an earlier one of them names.
void mark_same_files(const std::vector<KeyedArchive>& archives, std::vector<DuplicateRow>& rows, std::size_t first) {
    std::unordered_map<std::uint32_t, std::uint32_t> first_name;
    for (std::size_t at = first; at < rows.size(); ++at) {
        const auto [named, added] = first_name.try_emplace(archives[rows[at].archive].file, rows[at].archive);
        rows[at].same_file_as = added ? NO_ARCHIVE : named->second;
    }
}

constexpr const char* ANSWER_NAMES[TWIN_ANSWERS] = {"intact twin", "candidates", "no twin found", "no evidence"};

}  // namespace

KeyedArchive keyed_archive(const ArchiveEvidence& evidence, std::uint32_t item, EvidenceStore& store) {
    const std::size_t kept = std::min(evidence.records.size(), MAX_KEPT_RECORDS);
    return keyed_archive(evidence, item,
                         std::span(keep_records(store, std::span(evidence.records.data(), kept)), kept));
}

KeyedArchive keyed_archive(const ArchiveEvidence& evidence, std::uint32_t item, std::span<const TrackEvidence> kept) {
    return KeyedArchive{evidence.key,
                        kept.data(),
                        static_cast<std::uint32_t>(kept.size()),
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(evidence.tracks_trusted, NONE - 1)),
                        item,
                        item,
                        evidence.found,
                        evidence.computed,
                        evidence.status};
}

DuplicateGroups group_duplicates(const std::vector<KeyedArchive>& archives) {
    std::vector<std::uint32_t> damaged;
    std::vector<std::uint32_t> intact;
    std::size_t damaged_records = 0;
    for (std::uint32_t index = 0; index < archives.size(); ++index) {
        if (is_damaged(archives[index])) {
            damaged.push_back(index);
            damaged_records += all_records_kept(archives[index]) ? archives[index].records_kept : 0;
        } else if (archives[index].tracks_trusted != 0) {
            intact.push_back(index);
        }
    }
    Search search{archives, std::move(intact), {}, {}, RecordTable(damaged_records)};
    sort_by_key_and_item(archives, search.intact);
    for (std::uint32_t at = 0; at < search.intact.size(); ++at) {
        if (at == 0 || !(archives[search.intact[at]].key == archives[search.intact[at - 1]].key)) {
            search.disks.push_back(Disk{at, 0});
        }
        ++search.disks.back().members;
    }
    search.disks_in_path_order.resize(search.disks.size());
    for (std::uint32_t disk = 0; disk < search.disks.size(); ++disk) {
        search.disks_in_path_order[disk] = disk;
    }
    std::sort(search.disks_in_path_order.begin(), search.disks_in_path_order.end(),
              [&](std::uint32_t a, std::uint32_t b) {
                  return search.intact[search.disks[a].first_member] < search.intact[search.disks[b].first_member];
              });

    for (const std::uint32_t index : damaged) {
        if (all_records_kept(archives[index])) {
            for (const TrackEvidence& record : records_of(archives[index])) {
                search.slots.add(packed(record));
            }
        }
    }
    count_records(search, nullptr, nullptr);
    std::vector<std::uint64_t> rarest(damaged.size(), NONE);
    std::vector<std::uint64_t> wanted;
    for (std::size_t at = 0; at < damaged.size(); ++at) {
        const KeyedArchive& archive = archives[damaged[at]];
        if (archive.tracks_trusted != 0 && all_records_kept(archive)) {
            rarest[at] = rarest_record(search, archive);
            if (rarest[at] != NONE && search.slots.at(rarest[at]).disks > 1) {
                wanted.push_back(rarest[at]);
            }
        }
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<std::pair<std::uint64_t, std::uint32_t>> postings;
    if (!wanted.empty()) {
        count_records(search, &wanted, &postings);
        std::sort(postings.begin(), postings.end());
        postings.erase(std::unique(postings.begin(), postings.end()), postings.end());
    }

    // Each group's lines: (disk or NONE for a key of damaged archives alone, the row).
    struct Placed {
        std::uint32_t disk;
        DiskKey key;  // for damaged archives alone
        DuplicateRow row;
    };
    std::vector<Placed> placed;
    std::vector<DuplicateRow> ungrouped;
    DuplicateGroups found;
    for (std::uint32_t disk = 0; disk < search.disks.size(); ++disk) {
        for (std::uint32_t member = 0; member < search.disks[disk].members; ++member) {
            const std::uint32_t index = search.intact[search.disks[disk].first_member + member];
            placed.push_back(Placed{disk, {}, DuplicateRow{index, 0, TwinAnswer::intact, 0, 0, 0, NO_ARCHIVE, 0}});
        }
    }
    std::vector<DuplicateRow> without_twin;  // with a key: those of one key form a group
    std::unordered_set<std::uint32_t> damaged_files;
    for (std::size_t at = 0; at < damaged.size(); ++at) {
        const KeyedArchive& archive = archives[damaged[at]];
        const Finding finding = find_twin(search, archive, rarest[at], postings);
        if (damaged_files.insert(archive.file).second) {
            ++found.answers[static_cast<std::size_t>(finding.answer)];
        }
        DuplicateRow row{damaged[at],
                         damaged[at],
                         finding.answer,
                         archive.tracks_trusted,
                         static_cast<std::uint32_t>(finding.fitting.size()),
                         finding.distinguishing,
                         NO_ARCHIVE,
                         0};
        if (finding.fitting.empty()) {
            (finding.answer == TwinAnswer::no_twin_found ? without_twin : ungrouped).push_back(row);
            continue;
        }
        for (const std::uint32_t disk : finding.fitting) {
            row.disk_tracks = search.representative(disk).tracks_trusted;
            placed.push_back(Placed{disk, {}, row});
        }
    }
    std::sort(without_twin.begin(), without_twin.end(), [&](const DuplicateRow& a, const DuplicateRow& b) {
        return std::tuple(archives[a.archive].key, a.archive) < std::tuple(archives[b.archive].key, b.archive);
    });
    for (std::size_t first = 0; first < without_twin.size();) {
        std::size_t end = first + 1;
        const DiskKey& key = archives[without_twin[first].archive].key;
        while (end < without_twin.size() && archives[without_twin[end].archive].key == key) {
            ++end;
        }
        const bool grouped = files_among(without_twin, first, end,
                                         [&](const DuplicateRow& row) { return archives[row.archive].file; }) > 1;
        for (std::size_t at = first; at < end; ++at) {
            if (grouped) {
                placed.push_back(Placed{NONE, key, without_twin[at]});
            } else {
                ungrouped.push_back(without_twin[at]);
            }
        }
        first = end;
    }

    // Each group in one run, intact members first, then in path order.
    std::sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
        return std::tuple(a.disk, a.key, a.row.answer != TwinAnswer::intact, a.row.archive) <
               std::tuple(b.disk, b.key, b.row.answer != TwinAnswer::intact, b.row.archive);
    });
    struct Run {
        std::uint32_t first_archive;
        std::size_t first;
        std::size_t count;
        bool damaged;
    };
    std::vector<Run> runs;
    for (std::size_t first = 0; first < placed.size();) {
        std::size_t end = first + 1;
        Run run{placed[first].row.archive, first, 0, false};
        while (end < placed.size() && placed[end].disk == placed[first].disk && placed[end].key == placed[first].key) {
            ++end;
        }
        for (std::size_t at = first; at < end; ++at) {
            run.first_archive = std::min(run.first_archive, placed[at].row.archive);
            run.damaged = run.damaged || placed[at].row.answer != TwinAnswer::intact;
        }
        run.count = end - first;
        if (run.count > 1 &&
            files_among(placed, first, end, [&](const Placed& line) { return archives[line.row.archive].file; }) > 1) {
            runs.push_back(run);
        }
        first = end;
    }
    // Archives are in path order, so the first archive of a group is its first path.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return std::tuple(a.first_archive, a.first) < std::tuple(b.first_archive, b.first);
    });
    for (const Run& run : runs) {
        found.groups.push_back(DuplicateGroup{found.rows.size(), run.count, run.damaged});
        for (std::size_t at = run.first; at < run.first + run.count; ++at) {
            DuplicateRow row = placed[at].row;
            row.disk = placed[at].disk == NONE ? row.archive
                                               : search.intact[search.disks[placed[at].disk].first_member];
            row.disk_tracks = archives[row.disk].tracks_trusted;
            row.group = static_cast<std::uint32_t>(found.groups.size());
            found.rows.push_back(row);
        }
        mark_same_files(archives, found.rows, found.groups.back().first);
    }
    std::sort(ungrouped.begin(), ungrouped.end(),
              [](const DuplicateRow& a, const DuplicateRow& b) { return a.archive < b.archive; });
    found.ungrouped_first = found.rows.size();
    found.rows.insert(found.rows.end(), ungrouped.begin(), ungrouped.end());
    mark_same_files(archives, found.rows, found.ungrouped_first);
    return found;
}

void count_groups(const DuplicateGroups& groups, ScanTotals& totals) {
    const auto answered = [&groups](TwinAnswer answer) { return groups.answers[static_cast<std::size_t>(answer)]; };
    totals.grouped = true;
    totals.duplicate_groups = groups.groups.size();
    totals.damaged_with_intact_twin = answered(TwinAnswer::intact_twin);
    totals.damaged_with_candidates = answered(TwinAnswer::candidates);
    totals.damaged_without_twin = answered(TwinAnswer::no_twin_found);
    totals.damaged_without_evidence = answered(TwinAnswer::no_evidence);
}

void append_duplicate_row(std::string& out, const std::vector<KeyedArchive>& archives, const DuplicateRow& row,
                          const std::function<const std::string&(std::uint32_t item)>& path_of_item, OutputForm form) {
    const KeyedArchive& archive = archives[row.archive];
    const KeyedArchive& disk = archives[row.disk];
    const std::string& path = path_of_item(archive.item);
    ScanVerdict verdict{};
    verdict.status = archive.status;
    verdict.message = bare_fault_message(ArchiveVerdict{archive.status, archive.found, archive.computed, 0, 0},
                                         path.c_str());
    verdict.keyed = disk.tracks_trusted != 0;
    verdict.key = disk.key;
    const std::string evidence = evidence_words(archives, row);
    const char* answer = row.answer == TwinAnswer::intact ? "" : ANSWER_NAMES[static_cast<std::size_t>(row.answer)];
    const std::string_view same_file = row.same_file_as == NO_ARCHIVE ? std::string_view()
                                                                      : path_of_item(archives[row.same_file_as].item);
    append_result_line(out, path, verdict, RowKind::duplicate_member, form, {answer, evidence, same_file, row.group});
}
