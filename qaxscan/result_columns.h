// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "archive_layout.h"
#include "disk_key.h"
#include "exit_status.h"

// The columns of QaxScan's result rows and of its duplicate groups, defined once
// here for the text lines, JSON Lines and CSV alike. Nothing here touches a file
// or a thread, so any program that has an archive's decoded headers can use it.

// How result rows and the summary are written.
enum class OutputForm {
    text,  // tab-separated lines: "STATUS<tab>PATH<tab>MESSAGE" first; a sentence as the summary
    json,  // JSON Lines: one object per row, and one for the summary
    csv,   // RFC 4180: a header row naming the columns, then one row per archive; the text summary
};

// The catalogue's items of one archive: what its information header says and what
// a listing of its track records finds.
struct CatalogItems {
    InfoHeader info;
    std::uint64_t file_size;      // the file's size in bytes when it was opened
    std::uint64_t tracks_listed;  // track records a listing finds
};

// One archive as a row.
struct ResultRow {
    std::string_view path;  // in UTF-8
    ExitStatus status;
    std::string_view message;      // the fault message, in UTF-8; empty for OK
    std::uint64_t tracks;          // track records that passed every test
    std::uint64_t bytes;           // bytes read before the verdict
    const CatalogItems* items;     // null where the information header could not be read, or none are written
    const DiskKey* key;            // null where no track record is trustworthy
    std::string_view reason{};     // in UTF-8, why the system could not open or read the file; empty when it gave none
    std::string_view answer{};     // in the groups of one disk, for a damaged archive: whether it has an intact twin
    std::string_view evidence{};   // and why, in words
    std::string_view same_file{};  // in the groups of one disk, the path of an earlier line that is the same file
    std::uint64_t group = 0;       // in the groups of one disk, the group's number from 1; 0 for a line in none
};

// Which rows a run writes.
enum class RowKind {
    result,            // one per archive: its verdict
    catalog_result,    // one per archive: its verdict and the catalogue's items
    duplicate_member,  // one per archive in a group of one disk, or damaged in none: the key, the verdict, the answer
};

// The names of the columns of `kind`, in their order: the JSON keys and the CSV header.
std::span<const char* const> column_names(RowKind kind);

// Appends the CSV header row of `kind`, line end included.
void append_csv_header(std::string& out, RowKind kind);

// Appends the SQLite statements that make the table `disks` anew for the rows of
// `--catalog --csv`: its columns in their order, each with the type of its values
// (INTEGER, REAL or TEXT), NOT NULL where every row has one, and a trigger that
// turns the empty cells of an archive without items into NULL as rows come in.
void append_sqlite_table(std::string& out);

// Appends `row` as a row of `kind` in `form`, line end included. In text, the fields
// are tab-separated, up to the last one that has a value (the key's, wherever the
// items are there), those without one empty, the reason left out where it is empty
// and the message where it is empty and last; in JSON, the items are left out where
// there are none, a key, answer, evidence, same file or group that is not there is
// null; in CSV, cells without a value are empty. Text and CSV cells carry the text
// lines' escapes; a CSV cell holding a comma or a quote is quoted. CSV rows end in CR LF.
void append_row(std::string& out, const ResultRow& row, RowKind kind, OutputForm form);

// How an archive's state differs from what an earlier catalogue said of it.
enum class Change {
    new_archive,        // not in the catalogue, and no archive of it went missing with the same disk key and size
    missing,            // in the catalogue, not found now, and not moved
    moved,              // gone from its old path, and the same disk key and size found at a path that is new
    now_damaged,        // OK then, not OK now
    now_ok,             // not OK then, OK now
    other_disk,         // at the same path, another disk key
    other_fault,        // not OK then nor now, with another status, message or disk key
    not_searched,       // a place the scan could not search, whole or in part: not an archive's change
    not_searched_then,  // a place the catalogue could not search, whole or in part, that the scan has no such line for
    not_checked,        // at the same path, not checked now for lack of resources: no verdict to compare
    not_checked_then,   // at the same path, not checked then for lack of resources, checked now
};

// The kinds of an archive's change, counted in ChangeCounts::changed; the lines that
// tell no change come after them.
inline constexpr std::size_t CHANGE_KINDS = 7;

// Archives of each change since an earlier catalogue (indexed by Change), and those unchanged.
struct ChangeCounts {
    std::array<std::uint64_t, CHANGE_KINDS> changed{};
    std::uint64_t unchanged = 0;
    std::uint64_t archives_not_checked = 0;       // lines of not_checked
    std::uint64_t archives_not_checked_then = 0;  // lines of not_checked_then
    std::uint64_t places_not_searched = 0;        // lines of not_searched
    std::uint64_t places_not_searched_then = 0;   // lines of not_searched_then
    // Archives of the catalogue under places not searched now or in no place searched,
    // not found now, and archives found under places not searched then, not in the
    // catalogue nor moved.
    std::uint64_t not_compared = 0;
};

// The word a change row starts with: "new", "missing", "moved", "now-damaged", ...
const char* change_word(Change change);

// An archive whose state changed since an earlier catalogue. The texts are as a text
// line shows them, escapes included (see append_escaped_text).
struct ChangeRow {
    Change change;
    std::string_view path;  // where it is now; for `missing`, where it was
    bool found;             // it is there now, and `status` and `message` are its verdict
    int status;
    std::string_view message;
    bool listed_before;  // the catalogue holds it (all but `new`), and `old_status` and `old_message` are its verdict
                         // then
    int old_status;
    std::string_view old_message;
    std::string_view old_path;      // for `moved`: where it was; empty otherwise
    std::string_view reason{};      // why the system could not open or read it now; empty where it gave none
    std::string_view old_reason{};  // and then, as the catalogue says
};

// The names of the columns of a change row, in their order: the JSON keys and the CSV header.
std::span<const char* const> change_column_names();

// Appends the CSV header row of the change rows, line end included.
void append_change_csv_header(std::string& out);

// Appends `row` in `form`, line end included, the columns of change_column_names in
// their order: in text tab-separated, the change word first, then status, path and
// message as the result lines have them, then the old status, message and path, then
// the reason and the old reason; a value that is not there, and a reason that is
// empty, is an empty field in text and an empty cell in CSV, and left out in JSON; in
// text, the empty fields at the end are left out.
void append_change_row(std::string& out, const ChangeRow& row, OutputForm form);
