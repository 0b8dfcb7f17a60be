// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive_search.h"
#include "duplicate_evidence.h"
#include "exit_status.h"
#include "result_columns.h"

// An archive's verdict as the scan lists it.
struct ScanVerdict {
    ExitStatus status;
    std::string message;         // QaxCheck's fault message without its leading blank and line ends; empty for OK
    std::uint64_t tracks;        // track records that passed every test
    std::uint64_t bytes;         // bytes of the file read before the verdict
    std::uint16_t found = 0;     // the verdict's stored value (O or ID), to give its message again
    std::uint16_t computed = 0;  // the verdict's computed value (N)
    Unreadable reason = Unreadable::cannot_open;  // for status 11, its kind
    std::string system_reason{};  // for status 11, why the system could not open or read the file; may be empty
    bool listed = false;          // the information header was intact and `items` were taken
    CatalogItems items{};
    bool keyed = false;  // some track record was trustworthy and `key` was taken over them
    DiskKey key{};
    std::uint64_t tracks_trusted = 0;
    std::vector<TrackEvidence> records{};  // the trustworthy records, at most MAX_KEPT_RECORDS
};

// Whether `status` is a fault of an archive itself (13 and up), not a file that is
// no archive, could not be read or was not checked.
bool is_damage(ExitStatus status);

// What the groups of one disk need of `verdict`.
ArchiveEvidence evidence_of(const ScanVerdict& verdict);

// Appends `bytes` so that every byte can be told back and nothing breaks the line:
// a backslash as "\\" (where it is no folder separator, which no name holds), tab,
// line feed and carriage return as "\t", "\n", "\r", other control bytes and every
// byte that is not part of valid UTF-8 as "\xHH"; everything else, valid UTF-8
// included, as it is.
void append_escaped_text(std::string& out, std::string_view bytes);

// Appends the bytes that append_escaped_text wrote as `text`: "\\", "\t", "\n", "\r"
// and "\xHH" give their byte back, and any other backslash stays; where a backslash
// separates folders, `text` as it is. Nothing in `text` is refused.
void append_unescaped_text(std::string& out, std::string_view text);

// Appends `bytes` as a JSON string, quotes included: the JSON escapes for quote,
// backslash and control bytes, valid UTF-8 as it is, and every byte HH that is not
// part of valid UTF-8 as "\udcHH" (a lone low surrogate, which no UTF-8 text holds).
void append_json_string(std::string& out, std::string_view bytes);

// What a line of the groups of one disk says beside the verdict: for a damaged
// archive, the answer for its twin and the evidence in words; the path of an
// earlier line that names the same file, where there is one; and the number of the group the line is in (JSON and CSV
// only).
struct GroupLineTexts {
    std::string_view answer{};
    std::string_view evidence{};
    std::string_view same_file_path{};
    std::uint64_t group = 0;  // the group's number from 1; 0 for a damaged archive in none
};

// Appends the result row of `path` with `verdict` as a row of `kind` in `form` (see
// result_columns.h), line end included; a line of the groups of one disk with its
// `group_texts`.
void append_result_line(std::string& out, const std::string& path, const ScanVerdict& verdict, RowKind kind,
                        OutputForm form, const GroupLineTexts& group_texts = {});

// Counts of a whole scan.
struct ScanTotals {
    std::uint64_t checked = 0;
    std::uint64_t bytes = 0;
    std::array<std::uint64_t, 256> by_status{};                // archives with each status, OK included
    std::array<std::uint64_t, UNREADABLE_KINDS> unreadable{};  // the lines with status 11, by kind
    bool grouped = false;                                      // the groups of the same disk key were listed
    std::uint64_t duplicate_groups = 0;
    std::uint64_t damaged_with_intact_twin = 0;
    std::uint64_t damaged_with_candidates = 0;
    std::uint64_t damaged_without_twin = 0;
    std::uint64_t damaged_without_evidence = 0;
    bool compared = false;  // the changes since a catalogue were listed
    ChangeCounts changes{};
};

// Appends the count of each change and of the archives unchanged as the text
// summary says them: "1 new, 0 missing, ..., 0 other-fault, 4997 unchanged", then
// where there are any the places not searched now and then, and the archives not
// compared: ", 1 not-searched, 1 not-searched-then, 3 not compared".
void append_change_counts(std::string& out, const ChangeCounts& counts);

// Appends the part of the summary on the groups of one disk, without a line end:
// "N groups of archives of one disk, N damaged archives have an intact twin, N have
// candidates, N have no twin found, N have no evidence".
void append_group_counts(std::string& out, const ScanTotals& totals);

// Appends the summary line of `totals` after `seconds`, line end included: in text
// "QaxScan: N archives checked, N OK, N damaged (status S: N, ...), N not archives,
// N could not be read (N cannot be opened, ...), N bytes read in S s", the parts
// after "damaged" only where they count any, and with the groups of one disk and the
// damaged archives by the answer for their twin after them; in JSON one object with
// the same counts.
void append_summary_line(std::string& out, const ScanTotals& totals, double seconds, OutputForm form);
