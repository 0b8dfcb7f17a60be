// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk_key.h"
#include "duplicate_evidence.h"
#include "exit_status.h"
#include "result_lines.h"

// What the scan keeps of each intact or damaged archive for the groups of archives of
// one disk and the twins of damaged ones: 56 bytes, its records kept apart (2 or 6
// bytes each, in an EvidenceStore), the path in the scan's item list.
struct KeyedArchive {
    DiskKey key;                   // over every trustworthy record; meaningless where there is none
    PackedRecords records;         // the trustworthy records kept, in walk order
    std::uint32_t records_kept;    // at most MAX_KEPT_RECORDS
    std::uint32_t tracks_trusted;  // 0: no evidence, no key
    std::uint32_t item;            // index of the archive in the scan's items, which are in path order
    std::uint32_t file;            // the same for the names of one file: the item of the first, else `item`
    std::uint16_t found;           // the verdict's values, to give its message again
    std::uint16_t computed;
    ExitStatus status;
};

// The compact form of `evidence` of the archive `item`, whose records `store` keeps,
// as a file of its own. Throws std::bad_alloc when memory runs out.
KeyedArchive keyed_archive(const ArchiveEvidence& evidence, std::uint32_t item, EvidenceStore& store);

// The same with the `count` records kept already as `kept` (at most MAX_KEPT_RECORDS)
// for those of `evidence`.
KeyedArchive keyed_archive(const ArchiveEvidence& evidence, std::uint32_t item, PackedRecords kept, std::size_t count);

// The answer for a damaged archive D: whether an intact archive holds its disk.
enum class TwinAnswer : unsigned char {
    intact_twin,    // one intact disk holds every trustworthy record of D, enough of them its own
    candidates,     // intact disks fit, but none is proven: several fit, or too few records tell it apart
    no_twin_found,  // no intact disk holds every trustworthy record of D
    no_evidence,    // D has no trustworthy record
    intact,         // not damaged: no answer
};
inline constexpr std::size_t TWIN_ANSWERS = 4;

// A trustworthy record is evidence of which disk an archive holds only where no other
// intact disk of the collection holds it as well and no other track of either disk
// holds the same unpacked length and USUM (blank and formatted-but-empty tracks look
// the same on every disk and every track). A twin takes this many such records: each
// agrees by chance with a USUM of 16 bits, one time in 65,536 at most, so four agree
// by chance one time in 2^64, and among the at most 2.5e9 pairs of a damaged and an
// intact archive in a collection of 100,000 a false twin comes by chance with a
// probability below 1.4e-10.
inline constexpr std::uint32_t DISTINGUISHING_RECORDS_NEEDED = 4;

// One line of the groups: an archive, with the group's disk where it is in a group.
struct DuplicateRow {
    std::uint32_t archive;         // index in the archives grouped
    std::uint32_t disk;            // the archive whose key the line shows: the group's first intact member, or its own
    TwinAnswer answer;             // for a damaged archive
    std::uint32_t disk_tracks;     // the trustworthy records of `disk`
    std::uint32_t fitting_disks;   // intact disks that hold every record of the damaged archive
    std::uint32_t distinguishing;  // its records that tell the one fitting disk apart
    std::uint32_t same_file_as;    // an archive of an earlier line of its group, or of those in none, that is
                                   // the same file; NO_ARCHIVE where there is none
    std::uint32_t group;           // the number of its group from 1, 0 for a damaged archive in none
};

inline constexpr std::uint32_t NO_ARCHIVE = 0xFFFFFFFF;

// Lines of two or more files, other names of one file marked on their lines.
struct DuplicateGroup {
    std::size_t first;  // in DuplicateGroups::rows
    std::size_t count;
    bool damaged;  // holds a damaged archive
};

struct DuplicateGroups {
    std::vector<DuplicateRow> rows;      // the groups' lines, group after group, then the damaged archives in none
    std::vector<DuplicateGroup> groups;  // in the order of each group's first path
    std::size_t ungrouped_first = 0;     // the first row of a damaged archive in no group
    std::array<std::uint64_t, TWIN_ANSWERS> answers{};  // damaged files by answer, each counted once
};

// The intact archives with a key sorted into disks, one per key, as they are kept in
// path order: a scan sorts them while it checks, not after its last archive.
struct DiskIndex {
    std::vector<std::uint32_t> disk_of{};        // of each archive added: its disk, or NO_ARCHIVE
    std::vector<std::uint32_t> first_archive{};  // of each disk, in the order they came
    std::vector<std::uint32_t> members{};        // of each disk
    std::vector<std::uint32_t> by_key{};         // open addressing on the key, NO_ARCHIVE where free
};

// Makes room for `archives` archives, so that adding as many takes no more memory.
// Throws std::bad_alloc when memory runs out.
void reserve_disk_index(DiskIndex& index, std::size_t archives);

// The place in a DiskIndex's `by_key` of `places` places where the look-up of `key`
// starts, so that a caller can have its memory fetched ahead of add_to_disk_index.
std::size_t first_place_of_key(const DiskKey& key, std::size_t places);

// Adds `archives[archive]`, the one after those added before. Throws std::bad_alloc
// when memory runs out.
void add_to_disk_index(DiskIndex& index, const std::vector<KeyedArchive>& archives, std::uint32_t archive);

// Runs `work(part)` for each part from 0 to `parts` - 1, on one thread or several, and
// returns once every part is done; throws what a part threw.
using RunParts = std::function<void(std::size_t parts, const std::function<void(std::size_t part)>& work)>;

// Runs the parts one after the other on this thread.
void run_parts_in_turn(std::size_t parts, const std::function<void(std::size_t part)>& work);

// Sorts out the archives of one disk among `archives` (in path order): every intact
// disk with its intact copies, the damaged archives whose twin it is and those it is
// a candidate for, each group of two or more files with its intact members first and
// each part in path order; the damaged archives of one key that have no twin as a
// group of their own; then the damaged archives in no group. Names of one file are
// one archive: never two copies, never a damaged file's own twin, counted once.
// Touches no file and starts no thread: its work over all disks or all damaged
// archives goes to `run_parts`, whose parts may run side by side. Throws
// std::bad_alloc when memory runs out.
DuplicateGroups group_duplicates(const std::vector<KeyedArchive>& archives,
                                 const RunParts& run_parts = run_parts_in_turn);

// The same with the disks of `archives` sorted out as they were kept, every one added to `disks`.
DuplicateGroups group_duplicates(const std::vector<KeyedArchive>& archives, const DiskIndex& disks,
                                 const RunParts& run_parts);

// Sets the counts of the groups and of the damaged files by answer in `totals`, and
// marks it grouped.
void count_groups(const DuplicateGroups& groups, ScanTotals& totals);

// Appends `row` of `groups` in `form`, its verdict given again from what was kept;
// `path_of_item` gives the path of an archive's item.
void append_duplicate_row(std::string& out, const std::vector<KeyedArchive>& archives, const DuplicateRow& row,
                          const std::function<const std::string&(std::uint32_t item)>& path_of_item, OutputForm form);
