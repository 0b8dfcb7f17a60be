// SPDX-License-Identifier: MIT
// The page's WebAssembly module: QaxInfo and QaxCheck as the programs themselves,
// each run in a fresh instance as a process of its own, and for the page's list the
// per-archive verdict, catalogue rows, groups of one disk and changes since an
// earlier catalogue that QaxScan gives.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive_reader.h"
#include "catalog_comparison.h"
#include "crc16.h"
#include "creation_time.h"
#include "disk_key.h"
#include "duplicate_groups.h"
#include "qaxcheck_program.h"
#include "qaxinfo_program.h"
#include "result_lines.h"
#include "scan_run.h"

namespace {

// An entry of the page's list: its path, then the number the page gave it, so that
// two files of one name are two entries, in the order they were added.
using ListedEntry = std::pair<std::string, double>;

// What the groups of one disk need of each intact or damaged archive, by path in
// byte order as QaxScan sorts its items; an entry checked again replaces itself.
std::map<ListedEntry, ArchiveEvidence> evidence_by_entry;

// What the comparison with an earlier catalogue needs of each archive listed.
struct ComparedArchive {
    ExitStatus status;
    std::string message;
    std::string reason;  // the browser's, where it could not read the file
    bool keyed;          // `key` is there, and `file_size` where the information header was intact
    DiskKey key;
    std::uint64_t file_size;
    HeaderMark header;
};
std::map<ListedEntry, ComparedArchive> compared_archives;

bool key_from_text(const char* text, DiskKey& key) {
    for (std::size_t index = 0; index < key.bytes.size(); ++index) {
        unsigned value = 0;
        if (std::sscanf(text + 2 * index, "%2x", &value) != 1) {
            return false;
        }
        key.bytes[index] = static_cast<unsigned char>(value);
    }
    return true;
}

// What the groups of one disk and the comparison need of an archive, as one line of
// text that one instance of the module hands to another through the page: whether
// the groups take it, its status, found and computed values, count of trustworthy
// records, whether it has a key, the key, the file's size, whether its information
// header was read with its CRC and creation time, the records kept (four hexadecimal
// digits for each field, or -), the reason's length, and the reason and the message
// one after the other. `evidence` is null where the groups do not take it.
std::string evidence_text(const ArchiveEvidence* evidence, const ComparedArchive& compared) {
    const ArchiveEvidence none{};
    const ArchiveEvidence& shown = evidence != nullptr ? *evidence : none;
    char fields[160];
    std::snprintf(fields, sizeof fields, "%d %d %u %u %llu %d %s %llu %d %u %ld ", evidence != nullptr ? 1 : 0,
                  static_cast<int>(compared.status), static_cast<unsigned>(shown.found),
                  static_cast<unsigned>(shown.computed), static_cast<unsigned long long>(shown.tracks_trusted),
                  compared.keyed ? 1 : 0, disk_key_text(compared.key).text,
                  static_cast<unsigned long long>(compared.file_size), compared.header.read ? 1 : 0,
                  static_cast<unsigned>(compared.header.crc), static_cast<long>(compared.header.created));
    std::string text = fields;
    for (const TrackEvidence& record : shown.records) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04X%04X%04X", static_cast<unsigned>(record.number),
                      static_cast<unsigned>(record.Ulength), static_cast<unsigned>(record.USUM));
        text += digits;
    }
    text += shown.records.empty() ? "- " : " ";
    return text + std::to_string(compared.reason.size()) + ' ' + compared.reason + compared.message;
}

// The record evidence_text wrote; false where the text is not one.
bool evidence_from_text(const char* text, bool& has_evidence, ArchiveEvidence& evidence, ComparedArchive& compared) {
    int has = 0;
    int status = 0;
    unsigned found = 0;
    unsigned computed = 0;
    unsigned long long tracks_trusted = 0;
    int keyed = 0;
    char key[DISK_KEY_TEXT_LENGTH + 1] = {};
    unsigned long long file_size = 0;
    int header_read = 0;
    unsigned header_crc = 0;
    long created = 0;
    int read = 0;
    if (std::sscanf(text, "%d %d %u %u %llu %d %32s %llu %d %u %ld %n", &has, &status, &found, &computed,
                    &tracks_trusted, &keyed, key, &file_size, &header_read, &header_crc, &created, &read) != 11 ||
        read == 0 || !key_from_text(key, compared.key)) {
        return false;
    }
    compared.header = HeaderMark{header_read != 0, static_cast<std::uint16_t>(header_crc),
                                 static_cast<std::int32_t>(created)};
    text += read;
    has_evidence = has != 0;
    compared.status = static_cast<ExitStatus>(status);
    compared.keyed = keyed != 0;
    compared.file_size = file_size;
    evidence = ArchiveEvidence{compared.status,
                               static_cast<std::uint16_t>(found),
                               static_cast<std::uint16_t>(computed),
                               tracks_trusted,
                               compared.key,
                               {}};
    for (; *text != '\0' && *text != ' ' && *text != '-'; text += 12) {
        unsigned number = 0;
        unsigned unpacked = 0;
        unsigned sum = 0;
        if (std::sscanf(text, "%4X%4X%4X", &number, &unpacked, &sum) != 3) {
            return false;
        }
        evidence.records.push_back(TrackEvidence{
            static_cast<std::uint16_t>(number), static_cast<std::uint16_t>(unpacked), static_cast<std::uint16_t>(sum)});
    }
    text += *text == '-' ? 2 : 1;
    std::size_t reason_length = 0;
    read = 0;
    if (std::sscanf(text, "%zu %n", &reason_length, &read) != 1 || read == 0 ||
        std::strlen(text + read) < reason_length) {
        return false;
    }
    text += read;
    compared.reason.assign(text, reason_length);
    compared.message = text + reason_length;
    return true;
}

// The body of EM_JS is JavaScript, which clang-format would lay out as C++.
// clang-format off
// The earlier catalogue the Worker holds (qaxCatalogue in its global scope, bytes).
EM_JS(double, catalogue_size, (), { return self.qaxCatalogue.length; });
EM_JS(void, copy_catalogue, (char* buffer), { HEAPU8.set(self.qaxCatalogue, buffer); });
// clang-format on

}  // namespace

// `program` is QaxInfo or QaxCheck, run on the one argument `archive` with TZ set
// to `zone`, or not set where `zone` is empty; the run ends the instance.
int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    if (argv[2][0] != '\0') {
        setenv("TZ", argv[2], 1);
    } else {
        unsetenv("TZ");
    }
    char* program_argv[] = {argv[1], argv[3], nullptr};
    if (std::strcmp(argv[1], "QaxInfo") == 0) {
        run_qaxinfo(2, program_argv, AllowedPaths::mapped_where_possible);
    } else if (std::strcmp(argv[1], "QaxCheck") == 0) {
        run_qaxcheck(2, program_argv, AllowedPaths::mapped_where_possible);
    }
    return 2;
}

// The catalogue rows of the page's entry `id` as QaxScan --catalog writes them for
// `path`, each with its line end: the text line, the JSON line and the CSV row; then
// what the groups of one disk and the comparison need of it. Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* check_listed_archive(double id, const char* path) {
    static const auto reader = std::make_unique<ArchiveReader>();
    static std::string lines;
    const ScanItem item{path, {}};
    const ScanVerdict verdict = check_scan_item(item, *reader, true);
    lines.clear();
    for (const OutputForm form : {OutputForm::text, OutputForm::json, OutputForm::csv}) {
        append_result_line(lines, item.path, verdict, RowKind::catalog_result, form);
    }
    const ArchiveEvidence* evidence = nullptr;
    if (verdict.status == ExitStatus::ok || is_damage(verdict.status)) {
        evidence = &(evidence_by_entry[{item.path, id}] = evidence_of(verdict));
    } else {
        evidence_by_entry.erase({item.path, id});
    }
    const ComparedArchive& compared = compared_archives[{item.path, id}] = ComparedArchive{
        verdict.status,      verdict.message, verdict.system_reason,
        verdict.keyed,       verdict.key,     verdict.listed ? verdict.items.file_size : 0,
        header_mark(verdict)};
    lines += evidence_text(evidence, compared);
    return lines.c_str();
}

// The evidence of entry `id` at `path` that another instance checked, as its
// check_listed_archive gave it, kept for the groups of one disk and the comparison.
extern "C" EMSCRIPTEN_KEEPALIVE void add_listed_evidence(double id, const char* path, const char* text) {
    bool has_evidence = false;
    ArchiveEvidence evidence;
    ComparedArchive compared{};
    if (!evidence_from_text(text, has_evidence, evidence, compared)) {
        return;
    }
    if (has_evidence) {
        evidence_by_entry[{path, id}] = std::move(evidence);
    } else {
        evidence_by_entry.erase({path, id});
    }
    compared_archives[{path, id}] = std::move(compared);
}

// Every entry listed so far forgotten, as for a new list.
extern "C" EMSCRIPTEN_KEEPALIVE void forget_listed_archives() {
    evidence_by_entry.clear();
    compared_archives.clear();
}

// The changes among every archive listed so far since the earlier catalogue the
// Worker holds, as QaxScan --compare writes them in `form` (0 text, 1 JSON, 2 CSV
// with its header row), after a first line "changes" and a second with the counts
// as its summary says them; or, where the catalogue is none, "refused" and a line
// naming the catalogue's line that fails. Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* changes_since_catalogue(int form) {
    static std::string lines;
    std::string text(static_cast<std::size_t>(catalogue_size()), '\0');
    copy_catalogue(text.data());
    CatalogRecords current;
    // What was dropped or picked, as QaxScan's paths: each entry's folder at the top, or the file itself.
    std::vector<std::string> places;
    for (const auto& [entry, archive] : compared_archives) {
        add_scanned_record(current, entry.first, archive.status, archive.message, archive.reason,
                           archive.keyed ? &archive.key : nullptr, archive.file_size, archive.header, false, 0);
        const std::string place = entry.first.substr(0, entry.first.find('/'));
        if (places.empty() || places.back() != place) {
            places.push_back(place);
        }
    }
    const OutputForm forms[] = {OutputForm::text, OutputForm::json, OutputForm::csv};
    std::string rows;
    ChangeCounts counts;
    std::string error;
    if (!changes_since_catalog(text, current, places, forms[form], false, rows, counts, error)) {
        lines = "refused\n" + error + "\n";
        return lines.c_str();
    }
    lines = "changes\n";
    append_change_counts(lines, counts);
    lines += '\n';
    lines += rows;
    return lines.c_str();
}

// The CSV header row of the catalogue (`duplicates` 0) or of the groups of one disk (1).
extern "C" EMSCRIPTEN_KEEPALIVE const char* csv_header(int duplicates) {
    static std::string header;
    header.clear();
    append_csv_header(header, duplicates != 0 ? RowKind::duplicate_member : RowKind::catalog_result);
    return header.c_str();
}

// The groups of archives of one disk among every archive listed so far, as
// QaxScan --duplicates writes them in `form` (0 text, 1 JSON, 2 CSV without its
// header row), after a first line with the number of groups and of damaged
// archives that have an intact twin, candidates, no twin found and no evidence,
// and a second with those counts in the words of QaxScan's summary. Valid until
// the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* duplicate_groups(int form) {
    static std::string lines;
    std::vector<const std::string*> paths;
    std::vector<KeyedArchive> keyed;
    EvidenceStore records;
    for (const auto& [entry, evidence] : evidence_by_entry) {
        keyed.push_back(keyed_archive(evidence, static_cast<std::uint32_t>(paths.size()), records));
        paths.push_back(&entry.first);
    }
    const DuplicateGroups found = group_duplicates(keyed);
    lines = std::to_string(found.groups.size());
    for (const std::uint64_t count : found.answers) {
        lines += ' ' + std::to_string(count);
    }
    lines += '\n';
    ScanTotals totals{};
    count_groups(found, totals);
    append_group_counts(lines, totals);
    lines += '\n';
    const OutputForm forms[] = {OutputForm::text, OutputForm::json, OutputForm::csv};
    const auto path_of_item = [&paths](std::uint32_t item) -> const std::string& { return *paths[item]; };
    for (const DuplicateRow& row : found.rows) {
        append_duplicate_row(lines, keyed, row, path_of_item, forms[form]);
    }
    return lines.c_str();
}

// Whether QaxInfo reads the TZ value `zone` as written, rather than using its
// default zone for a value it does not understand.
extern "C" EMSCRIPTEN_KEEPALIVE int zone_is_understood(const char* zone) { return is_understood_zone(zone) ? 1 : 0; }

// The checksum of `length` bytes of the module's memory, for the page's benchmark.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned checksum_of(const unsigned char* bytes, std::size_t length) {
    return crc16(bytes, length);
}
