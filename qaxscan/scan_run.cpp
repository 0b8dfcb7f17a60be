// SPDX-License-Identifier: MIT
#include "scan_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "archive_verification.h"
#include "catalog_comparison.h"
#include "checked_locking.h"
#include "disk_key.h"
#include "duplicate_groups.h"
#include "platform.h"
#include "scan_output.h"
#include "scan_platform.h"
#include "scan_progress.h"

namespace {

using Clock = std::chrono::steady_clock;

// Results that may wait for their turn, per thread: enough that a thread seldom
// waits behind a larger archive, few enough that memory does not grow with the collection.
constexpr std::size_t WAITING_RESULTS_PER_JOB = 64;
// The rows of the groups of one disk a thread formats before they are written, at
// least: a few hundred kilobytes.
constexpr std::size_t ROWS_FORMATTED_AT_ONCE = 2048;
// The progress bar is drawn again at most this often.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(250);
// Lines written out are at most this old when the next archive is started, so a
// reader sees each result soon while a fast collection goes out in large writes.
constexpr auto LINES_HELD_AT_MOST = std::chrono::milliseconds(50);
// Before an archive this large (a few milliseconds of reading) the lines gathered
// are written out, so that it holds none of them back.
constexpr std::uint64_t LARGE_ARCHIVE_SIZE = 16 * 1024 * 1024;
// From this size on an archive that one thread checks alone is read through a
// mapping (see verdict_of_item).
constexpr std::uint64_t MAPPED_ARCHIVE_SIZE = 64 * 1024 * 1024;

// Scan::lines_due where no line waits to be written out.
constexpr Clock::rep NOTHING_DUE = std::numeric_limits<Clock::rep>::max();

struct FinishedResult {
    bool ready = false;
    ExitStatus status = ExitStatus::ok;
    std::uint64_t bytes = 0;
    std::string line;  // empty when the archive is not listed
    Unreadable reason = Unreadable::cannot_open;
    bool kept = false;     // `keyed` is kept for the groups of one disk
    KeyedArchive keyed{};  // its records, where kept, in the store of the thread that checked it
    // For the comparison with a catalogue: the verdict's message and the system's
    // reason, and the file's size where listed.
    std::string message;
    std::string system_reason;
    bool listed = false;
    std::uint64_t file_size = 0;
    HeaderMark header;
};

// A scan's shared state under two mutexes: `ring_lock` for handing out archives and
// the ring of results that wait for their turn, `output_lock` for standard output,
// the progress bar and what the results written add up to. A thread that writes
// holds only `output_lock`, so the others go on checking and handing results in
// while a write waits for its reader. A thread that holds both took `output_lock` first.
struct Scan {
    const std::vector<ScanItem>& items;
    const ScanOptions& options;
    const bool output_is_terminal;
    const bool show_progress;
    const Clock::time_point started;
    const CatalogRecords* const earlier;  // with --compare, the catalogue

    Mutex ring_lock{};
    // A check ended, a result was written, a check began to wait for resources, or the scan stopped.
    std::condition_variable changed{};
    std::vector<FinishedResult> waiting QAX_GUARDED_BY(ring_lock){};  // result i in waiting[i % size]
    std::size_t next_to_start QAX_GUARDED_BY(ring_lock) = 0;
    std::size_t next_to_write QAX_GUARDED_BY(ring_lock) = 0;  // the first result not yet taken out of the ring
    // A thread takes the results whose turn has come out of the ring and writes them:
    // a check that ends in turn then leaves its result to it and goes on checking,
    // rather than waiting for the output lock. Cleared only where that thread finds
    // the next result not ready, so no result is left unwritten.
    bool results_taken_out QAX_GUARDED_BY(ring_lock) = false;
    std::size_t checks_under_way QAX_GUARDED_BY(ring_lock) = 0;
    std::size_t checks_waiting_for_resources QAX_GUARDED_BY(ring_lock) = 0;
    // Checks ended so far: each may have freed the descriptors or memory another lacks.
    std::uint64_t checks_ended QAX_GUARDED_BY(ring_lock) = 0;
    // Threads between two checks that still hold their folder open: a descriptor no
    // check under way accounts for.
    std::size_t folders_held_between_checks QAX_GUARDED_BY(ring_lock) = 0;
    // A check that lacked resources is tried once more with every other check waiting
    // and none started, so that a lack it meets then is the machine's, not the scan's own.
    bool check_tried_alone QAX_GUARDED_BY(ring_lock) = false;
    // Static texts, so that noting a failure needs no memory.
    const char* trouble QAX_GUARDED_BY(ring_lock) = nullptr;
    bool output_failed QAX_GUARDED_BY(ring_lock) = false;  // set once output_error is
    bool resources_lacked QAX_GUARDED_BY(ring_lock) = false;
    // Set once every thread that could be had is started and the buffers of the
    // others are given back: until then memory may still be short.
    bool threads_started QAX_GUARDED_BY(ring_lock) = false;
    // Set before threads_started, read after it: no other thread checks, so none
    // waits on this one's mappings.
    std::atomic<bool> checking_alone{false};

    Mutex output_lock{};
    ScanTotals totals QAX_GUARDED_BY(output_lock){};
    // With --duplicates, in path order, sorted into disks and their names of one file
    // marked as they come; room for every item is made first.
    std::vector<KeyedArchive> keyed QAX_GUARDED_BY(output_lock){};
    DiskIndex disks QAX_GUARDED_BY(output_lock){};
    // The item of the first of `keyed` with each file identity, by open addressing;
    // NO_ARCHIVE where free.
    std::vector<std::uint32_t> first_named QAX_GUARDED_BY(output_lock){};
    // The places of `first_named` and of `disks.by_key`, set before the threads start and
    // never moved, room for every item being made first: a check has the places its
    // archive's look-ups start at fetched while it reads, so that keeping the archive
    // under the output lock does not wait on memory for each.
    const std::uint32_t* identity_places = nullptr;
    std::size_t identity_place_count = 0;
    const std::uint32_t* key_places = nullptr;
    std::size_t key_place_count = 0;
    // With --compare, every archive checked; room for each is made first.
    CatalogRecords current QAX_GUARDED_BY(output_lock){};
    const char* output_error QAX_GUARDED_BY(output_lock) = nullptr;
    ProgressBar bar QAX_GUARDED_BY(output_lock){};
    Clock::time_point last_drawn QAX_GUARDED_BY(output_lock){};
    Clock::time_point oldest_unwritten QAX_GUARDED_BY(output_lock){};  // of the lines gathered and not yet written out
    bool lines_gathered QAX_GUARDED_BY(output_lock) = false;
    // While the archives are checked: when the lines gathered are due to be written
    // out, in Clock's ticks, NOTHING_DUE where none are. A check reads it with no
    // lock, so that it takes the output lock before an archive only when there is
    // something to write, not once per archive while the thread that writes holds it.
    std::atomic<Clock::rep> lines_due{NOTHING_DUE};

    bool stopped() const QAX_REQUIRES(ring_lock) { return output_failed || trouble != nullptr || stop_signal() != 0; }
    bool nothing_to_start() const QAX_REQUIRES(ring_lock) { return stopped() || next_to_start == items.size(); }
    bool room_for_next() const QAX_REQUIRES(ring_lock) { return next_to_start < next_to_write + waiting.size(); }
    // For a check that waits for resources: whether nothing but the other waiting
    // checks, which hold none, is left that could free any.
    bool only_waiting_checks_left() const QAX_REQUIRES(ring_lock) {
        return checks_under_way == checks_waiting_for_resources && folders_held_between_checks == 0;
    }
};

ScanVerdict not_checked(const char* reason) {
    return ScanVerdict{STATUS_NOT_CHECKED, std::string("Not checked for lack of resources: ") + reason + ".", 0, 0};
}

// QaxCheck's message for an archive it cannot open, with the system's `reason`.
ScanVerdict cannot_open(const ScanItem& item, std::string reason) {
    const ArchiveVerdict verdict{ExitStatus::cannot_open_archive, 0, 0, 0, 0};
    ScanVerdict unread{verdict.status, bare_fault_message(verdict, item.path.c_str()), 0, 0};
    unread.system_reason = std::move(reason);
    return unread;
}

// Stops the handing out of archives for `why`, a static text.
void note_trouble(Scan& scan, const char* why) QAX_EXCLUDES(scan.ring_lock) {
    Lock ring(scan.ring_lock);
    scan.trouble = why;
}

void note_output_failure(Scan& scan) QAX_REQUIRES(scan.output_lock) QAX_EXCLUDES(scan.ring_lock) {
    if (line_output_error() != 0 && scan.output_error == nullptr) {
        scan.output_error = std::strerror(line_output_error());
        Lock ring(scan.ring_lock);
        scan.output_failed = true;
        scan.changed.notify_all();
    }
}

// Writes out the lines gathered.
void write_out_lines(Scan& scan) QAX_REQUIRES(scan.output_lock) QAX_EXCLUDES(scan.ring_lock) {
    if (scan.lines_gathered) {
        flush_lines();
        scan.lines_gathered = false;
        scan.lines_due.store(NOTHING_DUE, std::memory_order_relaxed);
        note_output_failure(scan);
    }
}

// Notes that lines wait to be written out, gathered from `since` on.
void note_lines_gathered(Scan& scan, Clock::time_point since) QAX_REQUIRES(scan.output_lock) {
    if (!scan.lines_gathered) {
        scan.oldest_unwritten = since;
        scan.lines_gathered = true;
        scan.lines_due.store((since + LINES_HELD_AT_MOST).time_since_epoch().count(), std::memory_order_relaxed);
    }
}

// Keeps what the comparison with the catalogue needs of `result`, of the item at `index`.
void keep_for_comparison(Scan& scan, std::uint32_t index, const FinishedResult& result) QAX_REQUIRES(scan.output_lock) {
    const ScanItem& item = scan.items[index];
    add_scanned_record(scan.current, item.path, result.status, result.message, result.system_reason,
                       result.keyed.tracks_trusted != 0 ? &result.keyed.key : nullptr,
                       result.listed ? result.file_size : 0, result.header,
                       !item.problem.empty() && (item.reason == Unreadable::unreadable_directory ||
                                                 item.reason == Unreadable::partly_read_directory ||
                                                 item.problem_status == STATUS_NOT_CHECKED),
                       index);
}

// The place in a table by file identity of `places` places where the look-up of `identity` starts.
std::size_t first_place_of_identity(const FileIdentity& identity, std::size_t places) {
    return static_cast<std::size_t>(((identity.volume * 0x9E3779B97F4A7C15u) ^ identity.file) * 0xC2B2AE3D27D4EB4Fu >>
                                    32) &
           (places - 1);
}

// Gives the last archive of `keyed`, where it is another name of a file (device and
// inode, or volume and file ID) of an earlier one, the item of the first of them in
// path order as its file; `first_named` holds that item for each identity, so that a
// look-up compares identities with one read of memory each, not two.
void mark_name_of_one_file(const std::vector<ScanItem>& items, std::vector<KeyedArchive>& keyed,
                           std::vector<std::uint32_t>& first_named) {
    KeyedArchive& added = keyed.back();
    const FileIdentity named = items[added.item].identity;
    if (!named.known()) {
        return;
    }
    const std::size_t mask = first_named.size() - 1;
    std::size_t place = first_place_of_identity(named, first_named.size());
    while (first_named[place] != NO_ARCHIVE && !(items[first_named[place]].identity == named)) {
        place = (place + 1) & mask;
    }
    if (first_named[place] == NO_ARCHIVE) {
        first_named[place] = added.item;
    } else {
        added.file = first_named[place];
    }
}

// Keeps the evidence of an archive for the groups of one disk; false when memory ran
// out, which ends the scan.
bool keep_evidence(Scan& scan, const FinishedResult& result) QAX_REQUIRES(scan.output_lock)
    QAX_EXCLUDES(scan.ring_lock) {
    try {
        scan.keyed.push_back(result.keyed);
        mark_name_of_one_file(scan.items, scan.keyed, scan.first_named);
        add_to_disk_index(scan.disks, scan.keyed, static_cast<std::uint32_t>(scan.keyed.size() - 1));
        return true;
    } catch (const std::bad_alloc&) {
        note_trouble(scan, "out of memory");
        return false;
    }
}

// Results whose turn has come that the writing thread takes out of the ring at once,
// at most: one hold of the ring lock for each run of them, not one for each result,
// while the checks go on filling the rest of the ring.
constexpr std::size_t RESULTS_TAKEN_AT_ONCE = 64;

// The results whose turn has come, from `first` on, that the writing thread takes out
// of the ring: `count` of them (where 0, it no longer takes them out), each at
// `slots[(first + n) % ring_size]`, which no other thread touches until they are
// given back.
struct TakenResults {
    FinishedResult* slots;
    std::size_t ring_size;
    std::size_t first;
    std::size_t count;
};

// Gives back the `given_back` places of the results written and takes the next run of
// ready results out of the ring.
TakenResults take_ready_results(Scan& scan, std::size_t given_back) QAX_REQUIRES(scan.output_lock)
    QAX_EXCLUDES(scan.ring_lock) {
    TakenResults taken{};
    {
        Lock ring(scan.ring_lock);
        for (std::size_t index = scan.next_to_write; index < scan.next_to_write + given_back; ++index) {
            scan.waiting[index % scan.waiting.size()].ready = false;
        }
        scan.next_to_write += given_back;
        taken = TakenResults{scan.waiting.data(), scan.waiting.size(), scan.next_to_write, 0};
        const std::size_t most = std::min(RESULTS_TAKEN_AT_ONCE, scan.items.size() - scan.next_to_write);
        while (taken.count < most && taken.slots[(taken.first + taken.count) % taken.ring_size].ready) {
            ++taken.count;
        }
        if (taken.count == 0) {
            scan.results_taken_out = false;
        }
    }
    if (given_back != 0) {
        // There is room in the ring for more.
        scan.changed.notify_all();
    }
    return taken;
}

// Has the places where the keeping of each of `taken` looks its archive up by file
// identity and by key fetched from memory, all before the first is kept: the
// checks that wrote them ran on other processors, whose caches hold them.
void fetch_places_of_keeping(const Scan& scan, const TakenResults& taken) {
    for (std::size_t index = taken.first; index < taken.first + taken.count; ++index) {
        const FinishedResult& result = taken.slots[index % taken.ring_size];
        if (!result.kept) {
            continue;
        }
        const FileIdentity& identity = scan.items[index].identity;
        if (identity.known()) {
            __builtin_prefetch(scan.identity_places + first_place_of_identity(identity, scan.identity_place_count), 1);
        }
        if (result.status == ExitStatus::ok && result.keyed.tracks_trusted != 0) {
            __builtin_prefetch(scan.key_places + first_place_of_key(result.keyed.key, scan.key_place_count), 1);
        }
    }
}

// Hands the results whose turn has come to the output, in order, as the thread that
// takes them out of the ring.
void write_ready_results(Scan& scan) QAX_REQUIRES(scan.output_lock) QAX_EXCLUDES(scan.ring_lock) {
    for (TakenResults taken = take_ready_results(scan, 0); taken.count != 0;
         taken = take_ready_results(scan, taken.count)) {
        if (scan.options.duplicates) {
            fetch_places_of_keeping(scan, taken);
        }
        for (std::size_t index = taken.first; index < taken.first + taken.count; ++index) {
            const FinishedResult& result = taken.slots[index % taken.ring_size];
            if (scan.output_error != nullptr || (result.kept && !keep_evidence(scan, result))) {
                // The scan ends: what is still ready is not written.
                Lock ring(scan.ring_lock);
                scan.results_taken_out = false;
                return;
            }
            if (!result.line.empty()) {
                if (scan.output_is_terminal) {
                    wipe_progress(scan.bar);
                }
                note_lines_gathered(scan, Clock::now());
                write_lines(result.line.data(), result.line.size());
                note_output_failure(scan);
            }
            if (scan.earlier != nullptr) {
                keep_for_comparison(scan, static_cast<std::uint32_t>(index), result);
            }
            ++scan.totals.checked;
            ++scan.totals.by_status[static_cast<std::size_t>(result.status)];
            if (result.status == ExitStatus::cannot_open_archive) {
                ++scan.totals.unreadable[static_cast<std::size_t>(result.reason)];
            }
            scan.totals.bytes += result.bytes;
        }
    }
    if (scan.output_is_terminal) {
        write_out_lines(scan);
    }
}

void draw_progress_if_due(Scan& scan) QAX_REQUIRES(scan.output_lock) {
    if (!scan.show_progress) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - scan.last_drawn < PROGRESS_INTERVAL) {
        return;
    }
    scan.last_drawn = now;
    try {
        const std::chrono::duration<double> seconds = now - scan.started;
        draw_progress(scan.bar, progress_text(scan.totals.checked, scan.items.size(), scan.totals.bytes,
                                              seconds.count(), standard_error_columns()));
    } catch (const std::bad_alloc&) {
        // The bar is shown again once there is memory for it.
    }
}

// Before reading an archive of `size` bytes: writes out the lines gathered when
// they are old or the archive is large.
void before_reading(Scan* scan, std::uint64_t size) {
    if (scan == nullptr) {
        return;
    }
    const Clock::rep due = scan->lines_due.load(std::memory_order_relaxed);
    if (due == NOTHING_DUE || (size < LARGE_ARCHIVE_SIZE && Clock::now().time_since_epoch().count() < due)) {
        return;
    }
    Lock output(scan->output_lock);
    if (scan->lines_gathered &&
        (size >= LARGE_ARCHIVE_SIZE || Clock::now() - scan->oldest_unwritten >= LINES_HELD_AT_MOST)) {
        write_out_lines(*scan);
    }
}

// Bytes of the room where a check writes the hashed text of an archive's first
// MAX_KEPT_RECORDS trustworthy records.
constexpr std::size_t ROOM_BYTES = MAX_KEPT_RECORDS * DISK_KEY_BYTES_PER_TRACK;

// What a check gathers of an archive's trustworthy records: the hashed text of the
// first MAX_KEPT_RECORDS in `room`, which the walk writes there as their summaries,
// so that the key of nearly every archive is hashed at once from there; where there
// are more, the key's state fed with those and every record after them.
struct Evidence {
    unsigned char* room;  // ROOM_BYTES
    bool hashing;         // past the room: the key is `hasher`'s
    DiskKeyHasher hasher;
};
static_assert(TRACK_SUMMARY_BYTES == DISK_KEY_BYTES_PER_TRACK, "a record's hashed text is its summary");

// Takes the records past the room. Called inside the walk, which a bus error may
// leave at any point: takes no memory.
void take_trusted_track(void* gathered, const TrackHeader& track) {
    Evidence& evidence = *static_cast<Evidence*>(gathered);
    if (!evidence.hashing) {
        start_disk_key(evidence.hasher);
        add_text_to_disk_key(evidence.hasher, evidence.room, ROOM_BYTES);
        evidence.hashing = true;
    }
    add_track_to_disk_key(evidence.hasher, track);
}

// The folder of the archive a thread opened last, held open so that the next
// archive in it is opened by its name alone: the system walks the folders before it
// once per folder, not once per archive, and no path is too long to open.
struct HeldFolder {
    std::string path;  // with the separator that ends it
    OpenDirectory directory{};
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { close_directory(directory); }
};

// Opens the archive `path` as open_without_waiting does, from its folder, which
// `folder` holds for the next archive; by the whole path where the folder cannot be
// opened, or where the archive's descriptor is wanted more than the folder's.
int open_archive(const std::string& path, HeldFolder& folder) {
    const std::size_t name_start = last_name_start(path);
    // A name alone is opened where the process is; a path that ends in a separator is no archive's.
    if (name_start == 0 || name_start == path.size()) {
        return open_without_waiting(path.c_str());
    }
    const std::string_view folder_path(path.data(), name_start);
    if (!folder.directory.open || folder.path != folder_path) {
        close_directory(folder.directory);
        folder.path.assign(folder_path);
        bool lacked_resources = false;
        open_directory(nullptr, folder.path, 0, folder.directory, lacked_resources);
    }
    if (folder.directory.open) {
        const int descriptor = open_entry_without_waiting(folder.directory, path, name_start);
        if (descriptor >= 0 || !is_lack_of_resources(errno)) {
            return descriptor;
        }
        close_directory(folder.directory);
    }
    return open_without_waiting(path.c_str());
}

// The verdict on `item` (see check_scan_item), for `scan` when it is not null; with
// `list_tracks`, also takes the catalogue's items and the disk key, and for the groups
// of one disk (a scan with --duplicates, or none) the trustworthy records: their
// hashed text in `room` (ROOM_BYTES of it), their number in `records_written`, where
// it is not null, else in the verdict. Throws std::bad_alloc when memory runs out,
// with no file left open.
ScanVerdict verdict_of_item(const ScanItem& item, ArchiveReader& reader, HeldFolder& folder, Scan* scan,
                            bool list_tracks, unsigned char* room, std::size_t& records_written) {
    records_written = 0;
    std::unique_ptr<unsigned char[]> own_room;
    const bool in_verdict = room == nullptr;
    if (list_tracks && in_verdict) {
        own_room = std::unique_ptr<unsigned char[]>(new unsigned char[ROOM_BYTES]);
        room = own_room.get();
    }
    if (!item.problem.empty()) {
        ScanVerdict unread{item.problem_status, item.problem, 0, 0};
        unread.reason = item.reason;
        return unread;
    }
    const int descriptor = open_archive(item.path, folder);
    if (descriptor < 0) {
        const int error = errno;
        return is_lack_of_resources(error) ? not_checked(std::strerror(error))
                                           : cannot_open(item, open_failure_reason(error));
    }
    FileFacts facts{};
    if (!file_facts(descriptor, facts)) {
        const int error = errno;
        close_file(descriptor);
        return cannot_open(item, std::strerror(error));
    }
    if (facts.directory) {
        // Replaced by a directory since the search: reading it would fail so.
        close_file(descriptor);
        return cannot_open(item, std::strerror(EISDIR));
    }
    if (!facts.regular) {
        // Replaced by a FIFO or a device since the search, or given as one.
        close_file(descriptor);
        ScanVerdict unread{ExitStatus::cannot_open_archive, std::string(NOT_A_REGULAR_FILE), 0, 0};
        unread.reason = Unreadable::not_regular_file;
        return unread;
    }
    before_reading(scan, facts.size);
    // Every mapping made and removed takes the whole process's address-space lock and
    // makes the other cores drop their address translations, so threads that map
    // archive after archive wait on one another: on 100,000 small archives 8 threads
    // took as long as one, and 8 threads on archives of 256 MiB were still slower
    // mapped. Reads into each thread's own buffer run side by side. A thread that
    // checks alone sums a large archive in place faster than it copies it into the
    // buffer; a smaller one, mapped, took up to half again as long as read.
    const bool alone = scan == nullptr || scan->checking_alone.load();
    reader.options.allowed_paths = alone && facts.size >= MAPPED_ARCHIVE_SIZE ? AllowedPaths::mapped_where_possible
                                                                              : AllowedPaths::streamed_only;
    start_reading_archive(descriptor, facts, TrackReading::whole_records, reader);
    // The hash's state is started only past the room.
    Evidence evidence;
    evidence.room = room;
    evidence.hashing = false;
    ArchiveListing listing{take_trusted_track, &evidence, room, MAX_KEPT_RECORDS};
    const ArchiveVerdict verdict = verify_open_archive(reader, nullptr, nullptr, list_tracks ? &listing : nullptr);
    const auto written = static_cast<std::size_t>(std::min<std::uint64_t>(listing.tracks_trusted, MAX_KEPT_RECORDS));
    ScanVerdict checked{verdict.status, bare_fault_message(verdict, item.path.c_str()), verdict.tracks, verdict.bytes};
    checked.found = verdict.found;
    checked.computed = verdict.computed;
    if (list_tracks && listing.header_intact) {
        checked.listed = true;
        checked.items = CatalogItems{listing.info, listing.file_size, listing.tracks_listed};
    }
    if (list_tracks && listing.tracks_trusted != 0) {
        checked.keyed = true;
        checked.tracks_trusted = listing.tracks_trusted;
        checked.key = evidence.hashing ? finished_disk_key(evidence.hasher)
                                       : disk_key_of_text(room, written * DISK_KEY_BYTES_PER_TRACK);
    }
    if (in_verdict && (scan == nullptr || scan->options.duplicates)) {
        checked.records.reserve(written);
        for (std::size_t record = 0; record < written; ++record) {
            checked.records.push_back(record_of_text(room + record * DISK_KEY_BYTES_PER_TRACK));
        }
    }
    records_written = written;
    return checked;
}

// The kind of row every line of this run is, so that a CSV's rows all have its header's columns.
RowKind row_kind(const ScanOptions& options) {
    return options.duplicates ? RowKind::duplicate_member : options.catalog ? RowKind::catalog_result : RowKind::result;
}

// Whether the lines of the archives give way to lines written after the whole scan.
bool lines_after_scan(const ScanOptions& options) { return options.duplicates || !options.compare_with.empty(); }

// What a checking thread keeps of the archives it checked for the groups of one disk:
// their records, and the room a check writes an archive's records in first, since
// only its verdict says whether they are kept.
struct ThreadEvidence {
    EvidenceStore store;
    std::unique_ptr<unsigned char[]> room;  // ROOM_BYTES
};

// Whether the groups of one disk keep an archive with `status`.
bool kept_for_groups(const ScanOptions& options, ExitStatus status) {
    return options.duplicates && (status == ExitStatus::ok || is_damage(status));
}

// Checks item `index` and puts its result line, if it is listed, in `line`, and what
// the groups of one disk or the comparison with a catalogue need of it in `keyed`,
// with its records, where the groups keep it, in `evidence`. Memory that runs out on
// the way is a lack of resources like any other; false when not even the line that
// says so can be had.
bool check_and_write(Scan& scan, std::size_t index, ArchiveReader& reader, HeldFolder& folder, ThreadEvidence& evidence,
                     ScanVerdict& verdict, std::string& line, KeyedArchive& keyed) {
    const ScanItem& item = scan.items[index];
    line.clear();
    try {
        const ScanOptions& options = scan.options;
        std::size_t records_written = 0;
        if (options.duplicates && item.identity.known()) {
            __builtin_prefetch(scan.identity_places + first_place_of_identity(item.identity, scan.identity_place_count),
                               1);
        }
        verdict = verdict_of_item(item, reader, folder, &scan, options.catalog || lines_after_scan(options),
                                  evidence.room.get(), records_written);
        const bool kept = kept_for_groups(options, verdict.status);
        if (kept && verdict.status == ExitStatus::ok && verdict.keyed) {
            __builtin_prefetch(scan.key_places + first_place_of_key(verdict.key, scan.key_place_count), 1);
        }
        const std::size_t count = kept ? records_written : 0;
        keyed = keyed_archive(evidence_of(verdict), static_cast<std::uint32_t>(index),
                              keep_records_of_text(evidence.store, evidence.room.get(), count), count);
        if (!lines_after_scan(options) && (!options.damaged_only || verdict.status != ExitStatus::ok)) {
            append_result_line(line, item.path, verdict, row_kind(options), options.form);
        }
        return true;
    } catch (const std::bad_alloc&) {
    }
    try {
        line.clear();
        verdict = not_checked(std::strerror(ENOMEM));
        keyed = keyed_archive(evidence_of(verdict), static_cast<std::uint32_t>(index), PackedRecords{}, 0);
        if (!lines_after_scan(scan.options)) {
            append_result_line(line, item.path, verdict, row_kind(scan.options), scan.options.form);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Writes out the lines gathered, before this thread waits.
void write_out_lines_now(Scan& scan) QAX_EXCLUDES(scan.output_lock, scan.ring_lock) {
    Lock output(scan.output_lock);
    write_out_lines(scan);
}

// Closes the folder `folder` holds, which then counts no more among those held
// between checks where `held_between_checks` says it did.
void let_go_of_folder(Scan& scan, HeldFolder& folder, bool& held_between_checks) QAX_REQUIRES(scan.ring_lock) {
    close_directory(folder.directory);
    if (held_between_checks) {
        held_between_checks = false;
        --scan.folders_held_between_checks;
        scan.changed.notify_all();
    }
}

// The work of each thread that checks, this one among them: takes the next item in
// path order and checks it until none is left or the scan stopped, handing each
// result to the ring and writing those whose turn has come. The records kept of
// the archives it checked stay in `evidence`.
void run_checking_thread(Scan& scan, ArchiveReader& reader, ThreadEvidence& evidence)
    QAX_EXCLUDES(scan.output_lock, scan.ring_lock) {
    std::string line;
    KeyedArchive keyed{};
    ScanVerdict verdict{};
    HeldFolder folder;
    bool folder_held_between_checks = false;
    Lock ring(scan.ring_lock);
    while (!scan.threads_started) {
        ring.wait(scan.changed);
    }
    for (;;) {
        if (!scan.nothing_to_start() && (!scan.room_for_next() || scan.check_tried_alone)) {
            ring.unlock();
            write_out_lines_now(scan);
            ring.lock();
            // A thread that waits holds no descriptor another could use.
            let_go_of_folder(scan, folder, folder_held_between_checks);
            while (!scan.nothing_to_start() && (!scan.room_for_next() || scan.check_tried_alone)) {
                ring.wait(scan.changed);
            }
        }
        if (scan.nothing_to_start()) {
            let_go_of_folder(scan, folder, folder_held_between_checks);
            return;
        }
        const std::size_t index = scan.next_to_start++;
        const ScanItem& item = scan.items[index];
        ++scan.checks_under_way;
        // The check under way accounts for the folder now.
        if (folder_held_between_checks) {
            folder_held_between_checks = false;
            --scan.folders_held_between_checks;
        }
        bool alone = false;
        bool written = false;
        for (;;) {
            ring.unlock();
            written = check_and_write(scan, index, reader, folder, evidence, verdict, line, keyed);
            ring.lock();
            if (!written || verdict.status != STATUS_NOT_CHECKED || !item.problem.empty() || scan.stopped() || alone) {
                break;
            }
            // Out of descriptors or memory: what the checks under way hold is freed when
            // they end, so wait for one to end and try again. Once nothing but waiting
            // checks is left, one of them is tried again alone, the others held back:
            // what it lacks then it lacks for good. A check that merely saw none other
            // running could lose what it lacks to one woken as it looked.
            close_directory(folder.directory);
            ++scan.checks_waiting_for_resources;
            scan.changed.notify_all();
            const std::uint64_t ended = scan.checks_ended;
            ring.unlock();
            write_out_lines_now(scan);
            ring.lock();
            while (scan.check_tried_alone ||
                   (scan.checks_ended == ended && !scan.stopped() && !scan.only_waiting_checks_left())) {
                ring.wait(scan.changed);
            }
            --scan.checks_waiting_for_resources;
            if (scan.checks_ended == ended && !scan.stopped()) {
                alone = true;
                scan.check_tried_alone = true;
            }
        }
        --scan.checks_under_way;
        ++scan.checks_ended;
        if (alone) {
            scan.check_tried_alone = false;
        }
        scan.changed.notify_all();
        if (!written) {
            scan.trouble = "out of memory";
            return;
        }
        if (folder.directory.open) {
            folder_held_between_checks = true;
            ++scan.folders_held_between_checks;
        }
        if (verdict.status == STATUS_NOT_CHECKED) {
            scan.resources_lacked = true;
        }
        FinishedResult& result = scan.waiting[index % scan.waiting.size()];
        result.line.swap(line);
        result.status = verdict.status;
        result.bytes = verdict.bytes;
        result.reason = verdict.reason;
        result.kept = kept_for_groups(scan.options, verdict.status);
        result.keyed = keyed;
        if (scan.earlier != nullptr) {
            result.message.swap(verdict.message);
            result.system_reason.swap(verdict.system_reason);
            result.listed = verdict.listed;
            result.file_size = verdict.items.file_size;
            result.header = header_mark(verdict);
        }
        result.ready = true;
        const bool its_turn = index == scan.next_to_write && !scan.results_taken_out;
        scan.results_taken_out = scan.results_taken_out || its_turn;
        if (its_turn || scan.show_progress) {
            ring.unlock();
            {
                Lock output(scan.output_lock);
                if (its_turn) {
                    write_ready_results(scan);
                }
                draw_progress_if_due(scan);
            }
            ring.lock();
        }
    }
}

// As many read buffers as `wanted` and memory allow, at least one unless none can be had.
std::vector<std::unique_ptr<ArchiveReader>> allocate_readers(std::size_t wanted) {
    std::vector<std::unique_ptr<ArchiveReader>> readers;
    try {
        readers.reserve(wanted);
        while (readers.size() < wanted) {
            std::unique_ptr<ArchiveReader> reader(new (std::nothrow) ArchiveReader);
            if (reader == nullptr) {
                // Memory ran out: a quarter goes back, so that threads' stacks, paths
                // and lines still find room.
                readers.resize(std::max<std::size_t>(1, readers.size() - readers.size() / 4));
                break;
            }
            readers.push_back(std::move(reader));
        }
    } catch (const std::bad_alloc&) {
    }
    return readers;
}

// The ring of waiting results, smaller where memory is short; false when none can be had.
bool allocate_waiting_results(Scan& scan, std::size_t threads) QAX_REQUIRES(scan.ring_lock) {
    for (std::size_t size = threads * WAITING_RESULTS_PER_JOB; size > 0; size /= 2) {
        try {
            scan.waiting.resize(size);
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    return false;
}

// Threads kept for the pass after the scan: each of its steps hands its parts to
// threads already waiting, instead of starting threads of its own (about a
// millisecond for each step on a virtual machine).
class PartWorkers {
public:
    // Starts up to `threads` - 1 threads, fewer where no more can be had; the
    // caller's thread is the last of them.
    explicit PartWorkers(std::size_t threads) {
        try {
            started_.reserve(threads - 1);
            for (std::size_t worker = 1; worker < threads; ++worker) {
                started_.emplace_back([this] { serve(); });
            }
        } catch (const std::exception&) {
            // The threads started and this one do the work.
        }
    }
    PartWorkers(const PartWorkers&) = delete;
    PartWorkers& operator=(const PartWorkers&) = delete;
    // Ends the threads once their parts are done.
    ~PartWorkers() {
        {
            Lock held(lock_);
            stopping_ = true;
        }
        work_came_.notify_all();
        for (std::thread& thread : started_) {
            thread.join();
        }
    }

    // Runs `work(part)` for each of `parts` parts on the threads and this one, and
    // returns once every part is done; rethrows what a part threw.
    void run(std::size_t parts, const std::function<void(std::size_t part)>& work) QAX_EXCLUDES(lock_) {
        {
            Lock held(lock_);
            work_ = &work;
            parts_ = parts;
            next_part_ = 0;
            parts_done_ = 0;
        }
        work_came_.notify_all();
        take_parts();
        Lock held(lock_);
        while (parts_done_ != parts_) {
            held.wait(all_done_);
        }
        work_ = nullptr;
        if (failure_ != nullptr) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
    }

private:
    void serve() QAX_EXCLUDES(lock_) {
        for (;;) {
            take_parts();
            Lock held(lock_);
            while (!stopping_ && (work_ == nullptr || next_part_ == parts_)) {
                held.wait(work_came_);
            }
            if (stopping_) {
                return;
            }
        }
    }
    // Runs parts of the work under way until none is left to start.
    void take_parts() QAX_EXCLUDES(lock_) {
        for (;;) {
            const std::function<void(std::size_t)>* work = nullptr;
            std::size_t part = 0;
            {
                Lock held(lock_);
                if (work_ == nullptr || next_part_ == parts_) {
                    return;
                }
                work = work_;
                part = next_part_++;
            }
            std::exception_ptr failed;
            try {
                (*work)(part);
            } catch (...) {
                failed = std::current_exception();
            }
            Lock held(lock_);
            if (failed != nullptr && failure_ == nullptr) {
                failure_ = failed;
            }
            if (++parts_done_ == parts_) {
                all_done_.notify_one();
            }
        }
    }

    Mutex lock_{};
    std::condition_variable work_came_{};  // work to share out, or the end
    std::condition_variable all_done_{};   // the last part of the work is done
    const std::function<void(std::size_t)>* work_ QAX_GUARDED_BY(lock_) = nullptr;
    std::size_t parts_ QAX_GUARDED_BY(lock_) = 0;
    std::size_t next_part_ QAX_GUARDED_BY(lock_) = 0;
    std::size_t parts_done_ QAX_GUARDED_BY(lock_) = 0;
    std::exception_ptr failure_ QAX_GUARDED_BY(lock_){};  // the first a part threw
    bool stopping_ QAX_GUARDED_BY(lock_) = false;
    std::vector<std::thread> started_{};
};

// Writes the groups of archives of one disk, each member with its verdict and, for a
// damaged one, the answer for its twin, then the damaged archives in no group; with
// --damaged only the groups that hold a damaged archive, and those in none. Sorts
// them out on up to `threads` threads, and again on this one alone where memory
// runs out on more.
void write_duplicate_groups(Scan& scan, std::size_t threads) QAX_REQUIRES(scan.output_lock)
    QAX_EXCLUDES(scan.ring_lock) {
    try {
        std::optional<PartWorkers> workers(std::in_place, threads);
        const auto run_parts = [&workers](std::size_t parts, const std::function<void(std::size_t)>& work) {
            workers->run(parts, work);
        };
        DuplicateGroups found;
        try {
            found = group_duplicates(scan.keyed, scan.disks, run_parts);
        } catch (const std::bad_alloc&) {
            if (threads == 1) {
                throw;
            }
            // The other threads' stacks and memory given back, this one tries alone.
            workers.reset();
            threads = 1;
            workers.emplace(threads);
            found = group_duplicates(scan.keyed, scan.disks, run_parts);
        }
        count_groups(found, scan.totals);
        // The parts' threads read the archives while this thread holds the output lock
        // for them: nothing changes them until the threads are joined.
        const std::vector<KeyedArchive>* const keyed = &scan.keyed;
        const std::vector<ScanItem>& items = scan.items;
        const ScanOptions& options = scan.options;
        const auto path_of_item = [&items](std::uint32_t item) -> const std::string& { return items[item].path; };
        // The groups' rows, the damaged archives in no group as one more run after them.
        const std::size_t runs = found.groups.size() + 1;
        const auto rows_of_run = [&found](std::size_t run) {
            return run == found.groups.size()
                       ? std::pair(found.ungrouped_first, found.rows.size())
                       : std::pair(found.groups[run].first, found.groups[run].first + found.groups[run].count);
        };
        // Runs of groups are given their lines side by side, a part for each thread, and
        // written in order, so that no more lines are held than the threads format at once.
        std::vector<std::pair<std::size_t, std::size_t>> parts;
        std::vector<std::string> texts(threads);
        for (std::size_t next_run = 0; next_run < runs;) {
            parts.clear();
            while (parts.size() < threads && next_run < runs) {
                const std::size_t first = next_run;
                std::size_t rows = 0;
                while (next_run < runs && (next_run == first || rows < ROWS_FORMATTED_AT_ONCE)) {
                    const auto [first_row, end_row] = rows_of_run(next_run++);
                    rows += end_row - first_row;
                }
                parts.emplace_back(first, next_run);
            }
            workers->run(parts.size(), [&](std::size_t part) {
                // Gathered apart from `texts`, whose neighbouring strings share a cache
                // line that every append would write to.
                std::string lines = std::move(texts[part]);
                lines.clear();
                for (std::size_t run = parts[part].first; run < parts[part].second; ++run) {
                    if (run != found.groups.size() && options.damaged_only && !found.groups[run].damaged) {
                        continue;
                    }
                    const auto [first_row, end_row] = rows_of_run(run);
                    for (std::size_t row = first_row; row < end_row; ++row) {
                        append_duplicate_row(lines, *keyed, found.rows[row], path_of_item, options.form);
                    }
                }
                texts[part] = std::move(lines);
            });
            for (std::size_t part = 0; part < parts.size(); ++part) {
                write_lines(texts[part].data(), texts[part].size());
                scan.lines_gathered = true;
                note_output_failure(scan);
                if (scan.output_error != nullptr) {
                    return;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        note_trouble(scan, "out of memory");
    }
}

// Writes the changes since the catalogue.
void write_changes(Scan& scan) QAX_REQUIRES(scan.output_lock) QAX_EXCLUDES(scan.ring_lock) {
    try {
        const auto file_at = [&scan](std::uint32_t place) { return scan.items[place].identity; };
        const auto nothing_at = [](std::string_view shown) {
            std::string path;
            append_unescaped_text(path, shown);
            return nothing_is_at(path);
        };
        scan.totals.changes = compare_with_catalog(*scan.earlier, scan.current, scan.options.paths, nothing_at, file_at,
                                                   scan.options.form, scan.options.damaged_only,
                                                   [&scan](std::string_view rows) QAX_REQUIRES(scan.output_lock) {
                                                       write_lines(rows.data(), rows.size());
                                                       scan.lines_gathered = true;
                                                       note_output_failure(scan);
                                                       return scan.output_error == nullptr;
                                                   });
        scan.totals.compared = true;
    } catch (const std::bad_alloc&) {
        note_trouble(scan, "out of memory");
    }
}

}  // namespace

ScanVerdict check_scan_item(const ScanItem& item, ArchiveReader& reader, bool list_tracks) {
    HeldFolder folder;
    std::size_t records_written = 0;
    return verdict_of_item(item, reader, folder, nullptr, list_tracks, nullptr, records_written);
}

ScanOutcome run_scan(const std::vector<ScanItem>& items, const ScanOptions& options, bool show_progress,
                     const CatalogRecords* earlier) {
    const Clock::time_point started = Clock::now();
    Scan scan{.items = items,
              .options = options,
              .output_is_terminal = standard_output_is_terminal(),
              .show_progress = show_progress,
              .started = started,
              .earlier = earlier};
    set_up_line_output();
    // This thread checks too: one thread is enough for -j 1 or a single archive, and
    // starts no other.
    std::vector<std::unique_ptr<ArchiveReader>> readers = allocate_readers(
        std::min<std::size_t>(options.jobs, std::max<std::size_t>(items.size(), 1)));
    // Each thread keeps the records of the archives it checked in a store of its own,
    // so that they are written with no lock, where they stay until the groups are written.
    std::vector<ThreadEvidence> evidence;
    {
        // No other thread runs yet: the locks are taken for the analysis' sake.
        Lock output(scan.output_lock);
        Lock ring(scan.ring_lock);
        if (readers.empty() || !allocate_waiting_results(scan, readers.size())) {
            return ScanOutcome{ScanTotals{}, {}, "out of memory", false};
        }
        scan.last_drawn = started;
        try {
            evidence.resize(readers.size());
            for (ThreadEvidence& thread : evidence) {
                thread.room = std::unique_ptr<unsigned char[]>(new unsigned char[ROOM_BYTES]);
            }
            if (options.duplicates) {
                scan.keyed.reserve(items.size());
                reserve_disk_index(scan.disks, items.size());
                // Half full at most, so that a look-up ends soon.
                std::size_t size = 16;
                while (size < 2 * items.size()) {
                    size *= 2;
                }
                scan.first_named.assign(size, NO_ARCHIVE);
                scan.identity_places = scan.first_named.data();
                scan.identity_place_count = scan.first_named.size();
                scan.key_places = scan.disks.by_key.data();
                scan.key_place_count = scan.disks.by_key.size();
            }
            if (earlier != nullptr) {
                scan.current.records.reserve(items.size());
                std::size_t path_bytes = 0;
                for (const ScanItem& item : items) {
                    path_bytes += item.path.size();
                }
                scan.current.texts.reserve(path_bytes);
            }
            // The comparison writes the header of its own rows.
            if (options.form == OutputForm::csv && earlier == nullptr) {
                std::string header;
                append_csv_header(header, row_kind(options));
                write_lines(header.data(), header.size());
                // Written out before the first archive is read.
                note_lines_gathered(scan, Clock::time_point{} - LINES_HELD_AT_MOST);
            }
        } catch (const std::bad_alloc&) {
            return ScanOutcome{ScanTotals{}, {}, "out of memory", false};
        }
    }
    std::vector<std::thread> threads;
    try {
        threads.reserve(readers.size() - 1);
        for (std::size_t index = 1; index < readers.size(); ++index) {
            threads.emplace_back(run_checking_thread, std::ref(scan), std::ref(*readers[index]),
                                 std::ref(evidence[index]));
        }
    } catch (const std::exception&) {
        // No more threads can be had: the ones running and this one do the work, and
        // the buffers of the others are given back.
        readers.resize(threads.size() + 1);
    }
    {
        Lock ring(scan.ring_lock);
        scan.checking_alone = threads.empty();
        scan.threads_started = true;
    }
    scan.changed.notify_all();
    run_checking_thread(scan, *readers[0], evidence[0]);
    for (std::thread& thread : threads) {
        thread.join();
    }
    const auto stopped = [&scan]() QAX_EXCLUDES(scan.ring_lock) {
        Lock ring(scan.ring_lock);
        return scan.stopped();
    };
    Lock output(scan.output_lock);
    if (options.duplicates && !stopped()) {
        write_duplicate_groups(scan, readers.size());
    }
    if (earlier != nullptr && !stopped()) {
        write_changes(scan);
    }
    write_out_lines(scan);
    wipe_progress(scan.bar);
    if (stop_signal() != 0) {
        std::fflush(stderr);
        end_by_signal(stop_signal());
    }
    Lock ring(scan.ring_lock);
    return ScanOutcome{scan.totals, scan.output_error != nullptr ? scan.output_error : "",
                       scan.trouble != nullptr ? scan.trouble : "", scan.resources_lacked};
}
