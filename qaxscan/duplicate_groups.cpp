// SPDX-License-Identifier: MIT
#include "duplicate_groups.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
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

// Calls `visit` with each record kept of `archive`, in walk order, as one number.
template <typename Visit>
void for_each_record(const KeyedArchive& archive, Visit visit) {
    const PackedRecords& records = archive.records;
    if (records.in_sequence) {
        const std::uint64_t length = std::uint64_t{records.Ulength} << 16;
        for (std::uint32_t index = 0; index < archive.records_kept; ++index) {
            const auto number = static_cast<std::uint16_t>(records.first_track + index);
            visit(std::uint64_t{number} << 32 | length | records.words[index]);
        }
    } else {
        for (std::uint32_t index = 0; index < archive.records_kept; ++index) {
            visit(packed(record_at(records, index)));
        }
    }
}

bool all_records_kept(const KeyedArchive& archive) { return archive.records_kept == archive.tracks_trusted; }

// The records of an archive, sorted, and where asked for the contents that recur on
// another track of it; taken again and again into the same lists. Records in
// sequence are looked up where they are kept, and listed only where asked for.
struct SortedRecords {
    const KeyedArchive* archive = nullptr;
    std::vector<std::uint64_t> records{};    // each once, sorted; where in sequence, only where listed
    std::vector<std::uint32_t> recurring{};  // sorted
    std::vector<std::uint32_t> seen{};
    std::vector<std::uint64_t> sums_seen{};  // a bit for each USUM, all clear between uses

    // Takes the records of `taken`, listed in `records` where `listed`.
    void take(const KeyedArchive& taken, bool listed) {
        archive = &taken;
        records.clear();
        if (in_sequence() && !listed) {
            return;
        }
        for_each_record(taken, [this](std::uint64_t record) { records.push_back(record); });
        // Tracks are mostly listed in order, and then sorted already.
        if (!std::is_sorted(records.begin(), records.end())) {
            std::sort(records.begin(), records.end());
        }
        records.erase(std::unique(records.begin(), records.end()), records.end());
    }
    // Whether the records are numbered one after the other with one unpacked length,
    // so that none comes twice and their contents differ in USUM alone.
    bool in_sequence() const { return archive->records.in_sequence; }
    void find_recurring() {
        recurring.clear();
        if (in_sequence()) {
            const PackedRecords& kept = archive->records;
            if (sums_seen.empty()) {
                sums_seen.assign(65536 / 64, 0);
            }
            for (std::uint32_t index = 0; index < archive->records_kept; ++index) {
                const std::uint16_t sum = kept.words[index];
                const std::uint64_t bit = std::uint64_t{1} << (sum & 63);
                if ((sums_seen[sum >> 6] & bit) != 0) {
                    recurring.push_back(std::uint32_t{kept.Ulength} << 16 | sum);
                }
                sums_seen[sum >> 6] |= bit;
            }
            for (std::uint32_t index = 0; index < archive->records_kept; ++index) {
                sums_seen[kept.words[index] >> 6] = 0;
            }
            std::sort(recurring.begin(), recurring.end());
            recurring.erase(std::unique(recurring.begin(), recurring.end()), recurring.end());
            return;
        }
        seen.clear();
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
    bool holds(std::uint64_t record) const {
        if (in_sequence()) {
            const PackedRecords& kept = archive->records;
            const auto index = static_cast<std::uint16_t>((record >> 32) - kept.first_track);
            return index < archive->records_kept && static_cast<std::uint16_t>(record >> 16) == kept.Ulength &&
                   kept.words[index] == static_cast<std::uint16_t>(record);
        }
        return std::binary_search(records.begin(), records.end(), record);
    }
    bool recurs(std::uint64_t record) const {
        return std::binary_search(recurring.begin(), recurring.end(), contents(record));
    }
};

// How many different intact disks hold a record of the damaged archives, and which
// where only one does; counted by several threads at once.
struct Holders {
    std::atomic<std::uint32_t> disks;
    std::atomic<std::uint32_t> only_disk;
};

struct RecordEntry {
    std::uint64_t record;
    Holders holders;
};

// Records of the damaged archives, each with the intact disks that hold it: an
// open-addressing table, with a filter of 16 to 32 bits per record in front, since
// most records of intact disks are held by no damaged archive and a miss then costs
// one word, of a filter small enough to stay in a processor's own cache. 26 to 52
// bytes per record.
class RecordTable {
public:
    // Room for `records` different records. Throws std::bad_alloc.
    explicit RecordTable(std::size_t records) {
        unsigned bits = 4;
        while ((std::size_t{1} << bits) < records + records / 2 + 1) {
            ++bits;
        }
        bits_ = bits;
        entries_ = std::vector<RecordEntry>(std::size_t{1} << bits);
        for (RecordEntry& entry : entries_) {
            entry.record = FREE;
        }
        unsigned word_bits = 0;
        while ((std::size_t{64} << word_bits) < 16 * records) {
            ++word_bits;
        }
        word_bits_ = word_bits;
        filter_.assign(std::size_t{1} << word_bits, 0);
    }
    // Adds `record`, at most the number of records room was made for.
    void add(std::uint64_t record) {
        std::size_t at = home(record);
        while (entries_[at].record != FREE && entries_[at].record != record) {
            at = (at + 1) & (entries_.size() - 1);
        }
        entries_[at].record = record;
        const std::uint64_t mix = filter_mix(record);
        filter_[filter_word(mix)] |= filter_bits(mix);
    }
    // Whether `record` may have been added: false for nearly every other record.
    bool may_hold(std::uint64_t record) const {
        const std::uint64_t mix = filter_mix(record);
        const std::uint64_t bits = filter_bits(mix);
        return (filter_[filter_word(mix)] & bits) == bits;
    }
    // The entry of `record`, or null where it was not added.
    RecordEntry* find(std::uint64_t record) { return may_hold(record) ? find_unfiltered(record) : nullptr; }
    // The same without the filter's word read first.
    RecordEntry* find_unfiltered(std::uint64_t record) {
        for (std::size_t at = home(record); entries_[at].record != FREE; at = (at + 1) & (entries_.size() - 1)) {
            if (entries_[at].record == record) {
                return &entries_[at];
            }
        }
        return nullptr;
    }
    // The entry of `record`, which was added.
    const RecordEntry& at(std::uint64_t record) const {
        std::size_t at = home(record);
        while (entries_[at].record != record) {
            at = (at + 1) & (entries_.size() - 1);
        }
        return entries_[at];
    }

private:
    static constexpr std::uint64_t FREE = std::numeric_limits<std::uint64_t>::max();  // no record is
    static std::uint64_t mixed(std::uint64_t record) { return record * 0x9E3779B97F4A7C15u; }
    std::size_t home(std::uint64_t record) const { return static_cast<std::size_t>(mixed(record) >> (64 - bits_)); }
    // A record sets two bits of one word of the filter, all three taken from the top
    // of a product, whose bits each depend on the record's bits below them: the low
    // bits would see only its USUM, which a collection's records share across tracks
    // and disks. The multiplier is not the table's, so that records of one home
    // spread over the filter's words.
    static std::uint64_t filter_mix(std::uint64_t record) { return record * 0xC2B2AE3D27D4EB4Fu; }
    std::size_t filter_word(std::uint64_t mix) const {
        return word_bits_ == 0 ? 0 : static_cast<std::size_t>(mix >> (64 - word_bits_));
    }
    std::uint64_t filter_bits(std::uint64_t mix) const {
        const std::uint64_t below_word = mix << word_bits_;
        return std::uint64_t{1} << (below_word >> 58) | std::uint64_t{1} << (below_word >> 52 & 63);
    }
    unsigned bits_ = 0;
    unsigned word_bits_ = 0;
    std::vector<RecordEntry> entries_;
    std::vector<std::uint64_t> filter_;
};

// The track numbers that may have rows of their own in DamagedRecords.
constexpr std::uint32_t ROW_TRACKS = 256;
// The damaged archives' records of one unpacked length and track number that take a
// row of their own: a row (12 KiB) then costs at most 48 bytes a record, no more than
// the hashed table.
constexpr std::uint32_t RECORDS_PER_ROW = 256;
// A row's words: a bit for each USUM.
constexpr std::size_t ROW_WORDS = 65536 / 64;

// The records of the damaged archives, each with the intact disks that hold it. Where
// many damaged archives hold tracks of one number and unpacked length, as copies of
// one format do, those tracks' records are a row of bits, one for each USUM: a record
// of an intact disk is looked up with no hash and no probe, and its holders are found
// by the bits set before its own. The rest go to a RecordTable.
class DamagedRecords {
public:
    // No records.
    DamagedRecords() : others_(0) {}
    // The records of `archives[damaged[...]]` whose records are all kept. Throws std::bad_alloc.
    DamagedRecords(const std::vector<KeyedArchive>& archives, const std::vector<std::uint32_t>& damaged) : others_(0) {
        // Calls `visit(record, length)` with each record, `length` being
        // `length_of(Ulength)` of the record's unpacked length: taken once for an
        // archive in sequence, whose records all have one.
        const auto with_records = [&](auto length_of, auto visit) {
            for (const std::uint32_t index : damaged) {
                const KeyedArchive& archive = archives[index];
                if (!all_records_kept(archive)) {
                    continue;
                }
                if (archive.records.in_sequence) {
                    const auto length = length_of(archive.records.Ulength);
                    for_each_record(archive, [&](std::uint64_t record) { visit(record, length); });
                } else {
                    for_each_record(archive,
                                    [&](std::uint64_t record) { visit(record, length_of(unpacked_length(record))); });
                }
            }
        };
        std::vector<std::uint16_t> lengths;
        with_records([](std::uint16_t Ulength) { return Ulength; },
                     [&lengths](std::uint64_t, std::uint16_t Ulength) {
                         if (lengths.empty() || lengths.back() != Ulength) {
                             lengths.push_back(Ulength);
                         }
                     });
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
        // The place of `Ulength` in `lengths`, or its size where it is not there.
        const auto length_index = [&lengths](std::uint16_t Ulength) {
            const auto found = std::lower_bound(lengths.begin(), lengths.end(), Ulength);
            return static_cast<std::size_t>((found != lengths.end() && *found == Ulength ? found : lengths.end()) -
                                            lengths.begin());
        };
        // Only an unpacked length of RECORDS_PER_ROW records or more can have a row,
        // so that the counts by track take at most 4 bytes a record.
        std::vector<std::uint32_t> of_length(lengths.size());
        std::size_t records = 0;
        with_records(length_index, [&](std::uint64_t, std::size_t length) {
            ++records;
            ++of_length[length];
        });
        std::size_t rowed_lengths = 0;
        for (std::size_t length = 0; length < lengths.size(); ++length) {
            if (of_length[length] >= RECORDS_PER_ROW) {
                lengths[rowed_lengths++] = lengths[length];
            }
        }
        lengths.resize(rowed_lengths);
        std::vector<std::uint32_t> counts(lengths.size() * ROW_TRACKS);
        with_records(length_index, [&](std::uint64_t record, std::size_t length) {
            if (track_number(record) < ROW_TRACKS && length < lengths.size()) {
                ++counts[length * ROW_TRACKS + track_number(record)];
            }
        });
        std::uint32_t rows = 0;
        std::size_t in_rows = 0;
        for (std::size_t length = 0; length < lengths.size(); ++length) {
            const std::span<const std::uint32_t> tracks(counts.data() + length * ROW_TRACKS, ROW_TRACKS);
            if (std::none_of(tracks.begin(), tracks.end(),
                             [](std::uint32_t count) { return count >= RECORDS_PER_ROW; })) {
                continue;
            }
            Length& rowed = lengths_.emplace_back(Length{lengths[length], {}, {}});
            for (std::uint32_t track = 0; track < ROW_TRACKS; ++track) {
                rowed.row_of_track[track] = tracks[track] >= RECORDS_PER_ROW ? rows++ : NONE;
                in_rows += tracks[track] >= RECORDS_PER_ROW ? tracks[track] : 0;
            }
            for (std::uint32_t track = ROW_TRACKS; track-- > 0;) {
                const std::uint32_t after = track + 1 < ROW_TRACKS ? rowed.rowed_from[track + 1] : 0;
                rowed.rowed_from[track] = static_cast<std::uint16_t>(rowed.row_of_track[track] == NONE ? 0 : after + 1);
            }
        }
        bits_.assign(std::size_t{rows} * ROW_WORDS, 0);
        others_ = RecordTable(records - in_rows);
        with_records([this](std::uint16_t Ulength) { return length_of(Ulength); },
                     [this](std::uint64_t record, const Length* length) {
                         const std::uint32_t row = length != nullptr && track_number(record) < ROW_TRACKS
                                                       ? length->row_of_track[track_number(record)]
                                                       : NONE;
                         if (row == NONE) {
                             others_.add(record);
                         } else {
                             const std::size_t word = std::size_t{row} * ROW_WORDS + (usum(record) >> 6);
                             bits_[word] |= std::uint64_t{1} << (usum(record) & 63);
                         }
                     });
        ranks_.resize(bits_.size());
        std::uint32_t before = 0;
        for (std::size_t word = 0; word < bits_.size(); ++word) {
            ranks_[word] = before;
            before += static_cast<std::uint32_t>(std::popcount(bits_[word]));
        }
        row_holders_ = std::vector<Holders>(before);
    }
    // The holders of `record`, or null where no damaged archive holds it.
    Holders* find(std::uint64_t record) {
        const std::uint32_t row = row_of(record);
        if (row == NONE) {
            RecordEntry* const entry = others_.find(record);
            return entry == nullptr ? nullptr : &entry->holders;
        }
        const std::size_t place = place_in_row(row, usum(record));
        return holds_place(place) ? &holders_of_place(place) : nullptr;
    }
    // The rows of the tracks of `Ulength` from `first_track` on, one after the other,
    // and how many of those tracks have one.
    std::pair<const std::uint32_t*, std::uint32_t> rowed_tracks(std::uint16_t Ulength,
                                                                std::uint16_t first_track) const {
        const Length* const length = first_track < ROW_TRACKS ? length_of(Ulength) : nullptr;
        return length == nullptr ? std::pair<const std::uint32_t*, std::uint32_t>(nullptr, 0)
                                 : std::pair(length->row_of_track.data() + first_track,
                                             std::uint32_t{length->rowed_from[first_track]});
    }
    // The place of the record of USUM `sum` among the bits of `row`.
    static std::size_t place_in_row(std::uint32_t row, std::uint16_t sum) {
        return std::size_t{row} * ROW_WORDS << 6 | sum;
    }
    // Whether a damaged archive holds the record at `place`.
    bool holds_place(std::size_t place) const { return (bits_[place >> 6] >> (place & 63) & 1) != 0; }
    // The holders of the record at `place`, which a damaged archive holds.
    Holders& holders_of_place(std::size_t place) { return row_holders_[rank(place)]; }
    // The holders of `record`, which a damaged archive holds.
    const Holders& at(std::uint64_t record) const {
        const std::uint32_t row = row_of(record);
        return row == NONE ? others_.at(record).holders : row_holders_[rank(place_in_row(row, usum(record)))];
    }
    // Sets `held` to the holders of each record of `archive` that a damaged archive
    // holds; `places` and `passed` are lists to work in, of MAX_KEPT_RECORDS.
    void find_held(const KeyedArchive& archive, std::vector<std::size_t>& places, std::vector<std::uint64_t>& passed,
                   std::vector<Holders*>& held) {
        // All of a disk's records through the rows or the table's filter first, with
        // no branch on what they find, so that the reads of their words overlap; then
        // the few that pass to their holders.
        std::size_t in_rows = 0;
        std::size_t passing = 0;
        for_each_record(archive, [&](std::uint64_t record) {
            const std::uint32_t row = row_of(record);
            if (row != NONE) {
                const std::size_t place = place_in_row(row, usum(record));
                places[in_rows] = place;
                in_rows += holds_place(place) ? 1 : 0;
            } else {
                passed[passing] = record;
                passing += others_.may_hold(record) ? 1 : 0;
            }
        });
        held.clear();
        for (std::size_t at = 0; at < in_rows; ++at) {
            held.push_back(&holders_of_place(places[at]));
        }
        for (std::size_t at = 0; at < passing; ++at) {
            if (RecordEntry* const entry = others_.find_unfiltered(passed[at])) {
                held.push_back(&entry->holders);
            }
        }
    }

private:
    static std::uint16_t track_number(std::uint64_t record) { return static_cast<std::uint16_t>(record >> 32); }
    static std::uint16_t unpacked_length(std::uint64_t record) { return static_cast<std::uint16_t>(record >> 16); }
    static std::uint16_t usum(std::uint64_t record) { return static_cast<std::uint16_t>(record); }
    // The tracks of one unpacked length, where any has a row.
    struct Length {
        std::uint16_t Ulength;
        std::array<std::uint32_t, ROW_TRACKS> row_of_track;  // NONE where it has none
        std::array<std::uint16_t, ROW_TRACKS> rowed_from;    // the tracks from each on that have rows
    };
    const Length* length_of(std::uint16_t Ulength) const {
        const auto found = std::lower_bound(
            lengths_.begin(), lengths_.end(), Ulength,
            [](const Length& length, std::uint16_t value) { return length.Ulength < value; });
        return found != lengths_.end() && found->Ulength == Ulength ? &*found : nullptr;
    }
    std::uint32_t row_of(std::uint64_t record) const {
        const Length* const length = track_number(record) < ROW_TRACKS ? length_of(unpacked_length(record)) : nullptr;
        return length == nullptr ? NONE : length->row_of_track[track_number(record)];
    }
    std::size_t rank(std::size_t place) const {
        const std::uint64_t below = bits_[place >> 6] & ((std::uint64_t{1} << (place & 63)) - 1);
        return ranks_[place >> 6] + static_cast<std::size_t>(std::popcount(below));
    }

    std::vector<Length> lengths_{};       // in the order of their unpacked lengths
    std::vector<std::uint64_t> bits_{};   // ROW_WORDS for each row
    std::vector<std::uint32_t> ranks_{};  // of each word of `bits_`: the bits set before it
    std::vector<Holders> row_holders_{};  // of each bit set, in their order
    RecordTable others_;
};

// The first eight bytes of a key, which are as good a hash as the whole.
std::uint64_t key_hash(const DiskKey& key) {
    std::uint64_t hash = 0;
    for (std::size_t at = 0; at < 8; ++at) {
        hash = hash << 8 | key.bytes[at];
    }
    return hash;
}

struct Disk {
    std::uint32_t first_member;  // in Search::members
    std::uint32_t members;
};

struct Search {
    const std::vector<KeyedArchive>& archives;
    // The intact archives with a key, disk after disk, each disk's in path order.
    std::vector<std::uint32_t> members{};
    // One per key among them, in the path order of their first member: the order
    // their records were kept in, so that reading them all goes through memory once,
    // front to back.
    std::vector<Disk> disks{};
    const DiskIndex& index;
    DamagedRecords slots;

    const KeyedArchive& representative(std::uint32_t disk) const { return archives[members[disks[disk].first_member]]; }
    // Whether `disk` has a member that is not the file `file`.
    bool held_apart_from(std::uint32_t disk, std::uint32_t file) const {
        for (std::uint32_t member = 0; member < disks[disk].members; ++member) {
            if (archives[members[disks[disk].first_member + member]].file != file) {
                return true;
            }
        }
        return false;
    }
};

// The place of `key` in `index.by_key`: its disk's, or the free one where it would go.
std::size_t place_of_key(const DiskIndex& index, const std::vector<KeyedArchive>& archives, const DiskKey& key) {
    const std::size_t mask = index.by_key.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(key_hash(key) & mask);; at = (at + 1) & mask) {
        if (index.by_key[at] == NONE || archives[index.first_archive[index.by_key[at]]].key == key) {
            return at;
        }
    }
}

// The members of each disk of `search.index`, in path order.
void find_members(Search& search) {
    const DiskIndex& index = search.index;
    search.disks.resize(index.first_archive.size());
    std::uint32_t first = 0;
    for (std::size_t disk = 0; disk < search.disks.size(); ++disk) {
        search.disks[disk] = Disk{first, 0};
        first += index.members[disk];
    }
    search.members.resize(first);
    for (std::uint32_t archive = 0; archive < index.disk_of.size(); ++archive) {
        if (index.disk_of[archive] != NONE) {
            Disk& disk = search.disks[index.disk_of[archive]];
            search.members[disk.first_member + disk.members++] = archive;
        }
    }
}

// The disk whose key is `key`, or NONE.
std::uint32_t disk_with_key(const Search& search, const DiskKey& key) {
    const std::uint32_t disk = search.index.by_key.empty()
                                   ? NONE
                                   : search.index.by_key[place_of_key(search.index, search.archives, key)];
    return disk;
}

// The most parts the work over many disks or archives is cut into: enough that
// threads that are slowed share the work out evenly.
constexpr std::size_t MOST_PARTS = 64;
// The fewest disks, or damaged archives, worth a part of their own: a thread costs
// more to start than a few hundred of either take.
constexpr std::size_t DISKS_PER_PART = 1024;
constexpr std::size_t DAMAGED_PER_PART = 32;

// The parts `count` things are cut into, at least `per_part` to a part. A part gathers
// what it finds in lists of its own, moved into place once it is done: the lists of
// neighbouring parts share a cache line that every addition would write to.
std::size_t parts_for(std::size_t count, std::size_t per_part) {
    return std::clamp<std::size_t>(count / per_part, 1, MOST_PARTS);
}

// The range of `count` things that part `part` of `parts` takes.
std::pair<std::size_t, std::size_t> part_range(std::size_t count, std::size_t part, std::size_t parts) {
    return {count * part / parts, count * (part + 1) / parts};
}

// Counts `disk` among the holders of a record.
void count_holder(Holders& holders, std::uint32_t disk) {
    if (holders.disks.fetch_add(1, std::memory_order_relaxed) == 0) {
        holders.only_disk.store(disk, std::memory_order_relaxed);
    }
}

// The disks whose records are counted side by side, track after track, where their
// tracks have rows: the row of one track, 8 KiB, then stays in a processor's own
// cache while the disks' records of that track are looked up in it.
constexpr std::size_t DISKS_SIDE_BY_SIDE = 256;

// The tracks of an intact disk that have rows, numbered one after the other from its first.
struct Lane {
    const std::uint16_t* sums;
    const std::uint32_t* rows;
    std::uint32_t tracks;
    std::uint32_t disk;
};

// Each intact disk's records that some damaged archive holds, counted once per disk;
// of a disk of more records than are kept, those kept, so that a damaged archive that
// fits them is never told another disk's twin.
void count_holders(Search& search, const RunParts& run_parts) {
    const std::size_t parts = parts_for(search.disks.size(), DISKS_PER_PART);
    run_parts(parts, [&search, parts](std::size_t part) {
        DamagedRecords& slots = search.slots;
        std::vector<std::size_t> places(MAX_KEPT_RECORDS);
        std::vector<std::uint64_t> passed(MAX_KEPT_RECORDS);
        std::vector<Holders*> held;
        std::vector<Lane> lanes;
        std::vector<std::pair<std::size_t, std::uint32_t>> found;
        const auto [first, end] = part_range(search.disks.size(), part, parts);
        for (std::size_t block = first; block < end; block += DISKS_SIDE_BY_SIDE) {
            lanes.clear();
            std::uint32_t most_tracks = 0;
            for (auto disk = static_cast<std::uint32_t>(block); disk < std::min(end, block + DISKS_SIDE_BY_SIDE);
                 ++disk) {
                const KeyedArchive& archive = search.representative(disk);
                const PackedRecords& records = archive.records;
                if (records.in_sequence) {
                    auto [rows, rowed] = slots.rowed_tracks(records.Ulength, records.first_track);
                    rowed = std::min(rowed, archive.records_kept);
                    if (rowed > 0) {
                        lanes.push_back(Lane{records.words, rows, rowed, disk});
                        most_tracks = std::max(most_tracks, rowed);
                        // Its tracks differ in number, so none of its records comes twice.
                        for (std::uint32_t index = rowed; index < archive.records_kept; ++index) {
                            if (Holders* const holders = slots.find(packed(record_at(records, index)))) {
                                count_holder(*holders, disk);
                            }
                        }
                        continue;
                    }
                }
                slots.find_held(archive, places, passed, held);
                // A record a disk holds on two tracks is counted once.
                if (held.size() > 1) {
                    std::sort(held.begin(), held.end());
                    held.erase(std::unique(held.begin(), held.end()), held.end());
                }
                for (Holders* const holders : held) {
                    count_holder(*holders, disk);
                }
            }
            // The holders found are counted after the look-ups, whose reads would wait
            // for each count's locked write.
            found.clear();
            for (std::uint32_t index = 0; index < most_tracks; ++index) {
                for (const Lane& lane : lanes) {
                    if (index < lane.tracks) {
                        const std::size_t place = DamagedRecords::place_in_row(lane.rows[index], lane.sums[index]);
                        if (slots.holds_place(place)) {
                            found.emplace_back(place, lane.disk);
                        }
                    }
                }
            }
            for (const auto& [place, disk] : found) {
                count_holder(slots.holders_of_place(place), disk);
            }
        }
    });
}

// The disks that hold each record of `wanted` (sorted), sorted; the disks read in
// parts, side by side.
std::vector<std::pair<std::uint64_t, std::uint32_t>> find_postings(Search& search,
                                                                   const std::vector<std::uint64_t>& wanted,
                                                                   const RunParts& run_parts) {
    const std::size_t parts = parts_for(search.disks.size(), DISKS_PER_PART);
    std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> postings_of_part(parts);
    run_parts(parts, [&](std::size_t part) {
        const auto [first, end] = part_range(search.disks.size(), part, parts);
        std::vector<std::pair<std::uint64_t, std::uint32_t>> found;
        for (auto disk = static_cast<std::uint32_t>(first); disk < end; ++disk) {
            for_each_record(search.representative(disk), [&](std::uint64_t record) {
                if (search.slots.find(record) != nullptr && std::binary_search(wanted.begin(), wanted.end(), record)) {
                    found.emplace_back(record, disk);
                }
            });
        }
        postings_of_part[part] = std::move(found);
    });
    std::vector<std::pair<std::uint64_t, std::uint32_t>> postings;
    std::size_t found = 0;
    for (const auto& part_postings : postings_of_part) {
        found += part_postings.size();
    }
    postings.reserve(found);
    for (const auto& part_postings : postings_of_part) {
        postings.insert(postings.end(), part_postings.begin(), part_postings.end());
    }
    std::sort(postings.begin(), postings.end());
    postings.erase(std::unique(postings.begin(), postings.end()), postings.end());
    return postings;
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
    const Holders& slot = search.slots.at(rarest);
    if (slot.disks == 1) {
        return {slot.only_disk};
    }
    std::vector<std::uint32_t> disks;
    for (auto at = std::lower_bound(postings.begin(), postings.end(), std::pair(rarest, std::uint32_t{0}));
         at != postings.end() && at->first == rarest; ++at) {
        disks.push_back(at->second);
    }
    return disks;
}

// The answer for `damaged`, whose record `rarest` the fewest intact disks hold;
// `own` and `other` are lists to work in.
Finding find_twin(const Search& search, const KeyedArchive& damaged, std::uint64_t rarest,
                  const std::vector<std::pair<std::uint64_t, std::uint32_t>>& postings, SortedRecords& own,
                  SortedRecords& other) {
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
    own.take(damaged, true);
    std::uint32_t other_disk = NONE;
    for (const std::uint32_t disk : disks_holding(search, rarest, postings)) {
        if (!search.held_apart_from(disk, damaged.file)) {
            continue;
        }
        if (other_disk != disk) {
            other.take(search.representative(disk), false);
            other_disk = disk;
        }
        if (std::all_of(own.records.begin(), own.records.end(),
                        [&](std::uint64_t record) { return other.holds(record); })) {
            finding.fitting.push_back(disk);
        }
    }
    if (finding.fitting.empty()) {
        return finding;
    }
    finding.answer = TwinAnswer::candidates;
    if (finding.fitting.size() == 1) {
        if (other_disk != finding.fitting[0]) {
            other.take(search.representative(finding.fitting[0]), false);
        }
        own.find_recurring();
        other.find_recurring();
        for (const std::uint64_t record : own.records) {
            finding.distinguishing += search.slots.at(record).disks == 1 && !own.recurs(record) && !other.recurs(record)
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
    bool held_by_none = false;
    for_each_record(damaged, [&](std::uint64_t record) {
        const std::uint32_t disks = search.slots.at(record).disks;
        held_by_none = held_by_none || disks == 0;
        if (disks < fewest) {
            fewest = disks;
            rarest = record;
        }
    });
    return held_by_none ? NONE : rarest;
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
        // Past the records kept, only the key was compared: an intact disk may still hold every record.
        words += all_records_kept(archive) ? "no intact disk agrees on all "
                                           : "no intact disk has the disk key of its ";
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

// Marks each line from `first` to `end` - 1 whose file an earlier one of them names.
void mark_same_files(const std::vector<KeyedArchive>& archives, std::vector<DuplicateRow>& rows, std::size_t first,
                     std::size_t end) {
    std::unordered_map<std::uint32_t, std::uint32_t> first_name;
    for (std::size_t at = first; at < end; ++at) {
        const auto [named, added] = first_name.try_emplace(archives[rows[at].archive].file, rows[at].archive);
        rows[at].same_file_as = added ? NO_ARCHIVE : named->second;
    }
}

constexpr const char* ANSWER_NAMES[TWIN_ANSWERS] = {"intact twin", "candidates", "no twin found", "no evidence"};

}  // namespace

KeyedArchive keyed_archive(const ArchiveEvidence& evidence, std::uint32_t item, EvidenceStore& store) {
    const std::size_t count = std::min(evidence.records.size(), MAX_KEPT_RECORDS);
    return keyed_archive(evidence, item, keep_records(store, std::span(evidence.records).first(count)), count);
}

KeyedArchive keyed_archive(const ArchiveEvidence& evidence, std::uint32_t item, PackedRecords kept, std::size_t count) {
    return KeyedArchive{evidence.key,
                        kept,
                        static_cast<std::uint32_t>(count),
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(evidence.tracks_trusted, NONE - 1)),
                        item,
                        item,
                        evidence.found,
                        evidence.computed,
                        evidence.status};
}

void run_parts_in_turn(std::size_t parts, const std::function<void(std::size_t part)>& work) {
    for (std::size_t part = 0; part < parts; ++part) {
        work(part);
    }
}

void reserve_disk_index(DiskIndex& index, std::size_t archives) {
    index.disk_of.reserve(archives);
    index.first_archive.reserve(archives);
    index.members.reserve(archives);
    std::size_t size = 16;
    while (size < 2 * archives) {
        size *= 2;
    }
    index.by_key.assign(size, NONE);
}

std::size_t first_place_of_key(const DiskKey& key, std::size_t places) {
    return static_cast<std::size_t>(key_hash(key) & (places - 1));
}

void add_to_disk_index(DiskIndex& index, const std::vector<KeyedArchive>& archives, std::uint32_t added) {
    const KeyedArchive& archive = archives[added];
    if (is_damaged(archive) || archive.tracks_trusted == 0) {
        index.disk_of.push_back(NONE);
        return;
    }
    if (2 * (index.first_archive.size() + 1) > index.by_key.size()) {
        // Half full: twice the room, every disk placed again.
        index.by_key.assign(std::max<std::size_t>(16, 2 * index.by_key.size()), NONE);
        for (std::uint32_t disk = 0; disk < index.first_archive.size(); ++disk) {
            index.by_key[place_of_key(index, archives, archives[index.first_archive[disk]].key)] = disk;
        }
    }
    const std::size_t place = place_of_key(index, archives, archive.key);
    if (index.by_key[place] == NONE) {
        index.by_key[place] = static_cast<std::uint32_t>(index.first_archive.size());
        index.first_archive.push_back(added);
        index.members.push_back(0);
    }
    index.disk_of.push_back(index.by_key[place]);
    ++index.members[index.by_key[place]];
}

DuplicateGroups group_duplicates(const std::vector<KeyedArchive>& archives, const RunParts& run_parts) {
    DiskIndex disks;
    reserve_disk_index(disks, archives.size());
    for (std::uint32_t archive = 0; archive < archives.size(); ++archive) {
        add_to_disk_index(disks, archives, archive);
    }
    return group_duplicates(archives, disks, run_parts);
}

DuplicateGroups group_duplicates(const std::vector<KeyedArchive>& archives, const DiskIndex& disks,
                                 const RunParts& run_parts) {
    std::vector<std::uint32_t> damaged;
    std::vector<std::uint32_t> shared_files;  // files with more than one name among the archives
    const auto shares_file = [&](std::uint32_t archive) {
        return !shared_files.empty() &&
               std::binary_search(shared_files.begin(), shared_files.end(), archives[archive].file);
    };

    // The damaged archives' records in their table, and beside them the disks'
    // members gathered and the names of one file found, which do not need it.
    Search search{archives, {}, {}, disks, DamagedRecords()};
    run_parts(2, [&](std::size_t part) {
        if (part == 0) {
            // Only the archives in no disk can be damaged.
            for (std::uint32_t index = 0; index < disks.disk_of.size(); ++index) {
                if (disks.disk_of[index] == NONE && is_damaged(archives[index])) {
                    damaged.push_back(index);
                }
            }
            search.slots = DamagedRecords(archives, damaged);
            return;
        }
        find_members(search);
        for (const KeyedArchive& archive : archives) {
            if (archive.file != archive.item) {
                shared_files.push_back(archive.file);
            }
        }
        std::sort(shared_files.begin(), shared_files.end());
        shared_files.erase(std::unique(shared_files.begin(), shared_files.end()), shared_files.end());
    });
    count_holders(search, run_parts);
    // Each damaged archive's rarest record, and its answer at once where no more than
    // one intact disk holds that record; the others' once the disks that hold their
    // rarest records are found.
    std::vector<std::uint64_t> rarest(damaged.size(), NONE);
    std::vector<Finding> findings(damaged.size());
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> no_postings;
    std::vector<std::vector<std::uint32_t>> later_of_part(parts_for(damaged.size(), DAMAGED_PER_PART));
    run_parts(later_of_part.size(), [&](std::size_t part) {
        SortedRecords own;
        SortedRecords other;
        const auto [first, end] = part_range(damaged.size(), part, later_of_part.size());
        std::vector<std::uint32_t> part_later;
        for (std::size_t at = first; at < end; ++at) {
            const KeyedArchive& archive = archives[damaged[at]];
            if (archive.tracks_trusted != 0 && all_records_kept(archive)) {
                rarest[at] = rarest_record(search, archive);
            }
            if (rarest[at] != NONE && search.slots.at(rarest[at]).disks > 1) {
                part_later.push_back(static_cast<std::uint32_t>(at));
            } else {
                findings[at] = find_twin(search, archive, rarest[at], no_postings, own, other);
            }
        }
        later_of_part[part] = std::move(part_later);
    });
    std::vector<std::uint32_t> later;
    for (const std::vector<std::uint32_t>& part_later : later_of_part) {
        later.insert(later.end(), part_later.begin(), part_later.end());
    }
    if (!later.empty()) {
        std::vector<std::uint64_t> wanted;
        for (const std::uint32_t at : later) {
            wanted.push_back(rarest[at]);
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        const std::vector<std::pair<std::uint64_t, std::uint32_t>> postings = find_postings(search, wanted, run_parts);
        const std::size_t parts = parts_for(later.size(), DAMAGED_PER_PART);
        run_parts(parts, [&](std::size_t part) {
            SortedRecords own;
            SortedRecords other;
            const auto [first, end] = part_range(later.size(), part, parts);
            for (std::size_t at = first; at < end; ++at) {
                const std::uint32_t index = later[at];
                findings[index] = find_twin(search, archives[damaged[index]], rarest[index], postings, own, other);
            }
        });
    }

    // The damaged archives each intact disk fits, by disk and path.
    std::vector<std::pair<std::uint32_t, DuplicateRow>> fitted;
    std::vector<DuplicateRow> ungrouped;
    std::vector<DuplicateRow> without_twin;  // with a key: those of one key form a group
    std::unordered_set<std::uint32_t> damaged_files;
    DuplicateGroups found;
    for (std::size_t at = 0; at < damaged.size(); ++at) {
        const KeyedArchive& archive = archives[damaged[at]];
        const Finding& finding = findings[at];
        if (!shares_file(damaged[at]) || damaged_files.insert(archive.file).second) {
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
            fitted.emplace_back(disk, row);
        }
    }
    std::sort(fitted.begin(), fitted.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first, a.second.archive) < std::pair(b.first, b.second.archive);
    });
    std::sort(without_twin.begin(), without_twin.end(), [&](const DuplicateRow& a, const DuplicateRow& b) {
        return std::tuple(archives[a.archive].key, a.archive) < std::tuple(archives[b.archive].key, b.archive);
    });

    // A group: a disk's members and the damaged archives it fits, or damaged archives
    // of one key alone, at `first` in `without_twin`.
    struct Run {
        std::uint32_t first_archive;
        std::uint32_t keyed;  // whose key orders the groups of disks that share a first archive
        std::uint32_t disk;   // NONE for damaged archives alone
        std::uint32_t first;  // in `fitted`, or in `without_twin`
        std::uint32_t count;  // of those
    };
    const auto file_of_row = [&](const DuplicateRow& row) { return archives[row.archive].file; };
    // The disks' groups, found in parts of the disks side by side.
    const std::size_t disk_parts = parts_for(search.disks.size(), DISKS_PER_PART);
    std::vector<std::vector<Run>> runs_of_part(disk_parts);
    run_parts(disk_parts, [&](std::size_t part) {
        const auto [first_disk, end_disk] = part_range(search.disks.size(), part, disk_parts);
        std::vector<Run> part_runs;
        std::vector<std::uint32_t> files;
        std::size_t next_fitted = static_cast<std::size_t>(
            std::lower_bound(fitted.begin(), fitted.end(), first_disk,
                             [](const auto& fit, std::size_t disk) { return fit.first < disk; }) -
            fitted.begin());
        for (auto disk = static_cast<std::uint32_t>(first_disk); disk < end_disk; ++disk) {
            const std::size_t first = next_fitted;
            while (next_fitted < fitted.size() && fitted[next_fitted].first == disk) {
                ++next_fitted;
            }
            const Disk& members = search.disks[disk];
            const std::size_t count = members.members + (next_fitted - first);
            if (count < 2) {
                continue;
            }
            // Archives are in path order, so the first member and the first fitted are the first paths.
            const std::uint32_t leader = search.members[members.first_member];
            bool names_shared = false;
            for (std::uint32_t member = 0; member < members.members; ++member) {
                names_shared = names_shared || shares_file(search.members[members.first_member + member]);
            }
            for (std::size_t at = first; at < next_fitted; ++at) {
                names_shared = names_shared || shares_file(fitted[at].second.archive);
            }
            if (names_shared) {
                files.clear();
                for (std::uint32_t member = 0; member < members.members; ++member) {
                    files.push_back(archives[search.members[members.first_member + member]].file);
                }
                for (std::size_t at = first; at < next_fitted; ++at) {
                    files.push_back(file_of_row(fitted[at].second));
                }
                std::sort(files.begin(), files.end());
                if (std::unique(files.begin(), files.end()) - files.begin() < 2) {
                    continue;
                }
            }
            part_runs.push_back(Run{first < next_fitted ? std::min(leader, fitted[first].second.archive) : leader,
                                    leader, disk, static_cast<std::uint32_t>(first),
                                    static_cast<std::uint32_t>(next_fitted - first)});
        }
        runs_of_part[part] = std::move(part_runs);
    });
    std::vector<Run> runs;
    std::size_t runs_found = 0;
    for (const std::vector<Run>& part_runs : runs_of_part) {
        runs_found += part_runs.size();
    }
    runs.reserve(runs_found + without_twin.size());
    for (const std::vector<Run>& part_runs : runs_of_part) {
        runs.insert(runs.end(), part_runs.begin(), part_runs.end());
    }
    runs_of_part = {};
    for (std::size_t first = 0; first < without_twin.size();) {
        std::size_t end = first + 1;
        const DiskKey& key = archives[without_twin[first].archive].key;
        while (end < without_twin.size() && archives[without_twin[end].archive].key == key) {
            ++end;
        }
        if (files_among(without_twin, first, end, file_of_row) > 1) {
            runs.push_back(Run{without_twin[first].archive, without_twin[first].archive, NONE,
                               static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)});
        } else {
            ungrouped.insert(ungrouped.end(), without_twin.begin() + static_cast<std::ptrdiff_t>(first),
                             without_twin.begin() + static_cast<std::ptrdiff_t>(end));
        }
        first = end;
    }
    // In the order of each group's first path; groups of disks that share their first
    // path, a damaged archive that fits both, by the disks' keys.
    std::sort(runs.begin(), runs.end(), [&archives](const Run& a, const Run& b) {
        return a.first_archive != b.first_archive ? a.first_archive < b.first_archive
                                                  : archives[a.keyed].key < archives[b.keyed].key;
    });
    // Each group's rows where they go, the groups in parts side by side.
    found.groups.resize(runs.size());
    std::size_t rows = 0;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        found.groups[run].first = rows;
        found.groups[run].count = runs[run].count + (runs[run].disk == NONE ? 0 : search.disks[runs[run].disk].members);
        rows += found.groups[run].count;
    }
    found.rows.resize(rows);
    const std::size_t run_parts_count = parts_for(runs.size(), DISKS_PER_PART);
    run_parts(run_parts_count, [&](std::size_t part) {
        const auto [first_run, end_run] = part_range(runs.size(), part, run_parts_count);
        for (std::size_t at_run = first_run; at_run < end_run; ++at_run) {
            const Run& run = runs[at_run];
            std::size_t next_row = found.groups[at_run].first;
            const auto group = static_cast<std::uint32_t>(at_run + 1);
            bool names_shared = false;
            const auto add_row = [&](DuplicateRow row, std::uint32_t disk) {
                row.disk = disk;
                row.disk_tracks = archives[disk].tracks_trusted;
                row.group = group;
                names_shared = names_shared || shares_file(row.archive);
                found.rows[next_row++] = row;
            };
            if (run.disk == NONE) {
                for (std::size_t at = run.first; at < run.first + run.count; ++at) {
                    add_row(without_twin[at], without_twin[at].archive);
                }
            } else {
                // Its intact members first, then the damaged archives it fits.
                const Disk& disk = search.disks[run.disk];
                const std::uint32_t leader = search.members[disk.first_member];
                for (std::uint32_t member = 0; member < disk.members; ++member) {
                    const std::uint32_t index = search.members[disk.first_member + member];
                    add_row(DuplicateRow{index, 0, TwinAnswer::intact, 0, 0, 0, NO_ARCHIVE, 0}, leader);
                }
                for (std::size_t at = run.first; at < run.first + run.count; ++at) {
                    add_row(fitted[at].second, leader);
                }
            }
            found.groups[at_run].damaged = run.disk == NONE || run.count > 0;
            if (names_shared) {
                mark_same_files(archives, found.rows, found.groups[at_run].first, next_row);
            }
        }
    });
    std::sort(ungrouped.begin(), ungrouped.end(),
              [](const DuplicateRow& a, const DuplicateRow& b) { return a.archive < b.archive; });
    found.ungrouped_first = found.rows.size();
    found.rows.insert(found.rows.end(), ungrouped.begin(), ungrouped.end());
    mark_same_files(archives, found.rows, found.ungrouped_first, found.rows.size());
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
