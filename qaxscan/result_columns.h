// SPDX-License-Identifier: MIT
#pragma once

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
    std::string_view message;   // the fault message, in UTF-8; empty for OK
    std::uint64_t tracks;       // track records that passed every test
    std::uint64_t bytes;        // bytes read before the verdict
    const CatalogItems* items;  // null where the information header could not be read, or none are written
    const DiskKey* key;         // null where the information header could not be read
};

// Which rows a run writes.
enum class RowKind {
    result,            // one per archive: its verdict
    catalog_result,    // one per archive: its verdict and the catalogue's items
    duplicate_member,  // one per archive in a group of the same disk key: the key and the verdict
};

// The names of the columns of `kind`, in their order: the JSON keys and the CSV header.
std::span<const char* const> column_names(RowKind kind);

// Appends the CSV header row of `kind`, line end included.
void append_csv_header(std::string& out, RowKind kind);

// Appends `row` as a row of `kind` in `form`, line end included. In text, the fields
// are tab-separated, the message left out where it is empty and last, and no items
// follow where there are none; in JSON, the items are left out where there are none;
// in CSV, their cells are empty. Text and CSV cells carry the text lines' escapes;
// a CSV cell holding a comma or a quote is quoted. CSV rows end in CR LF.
void append_row(std::string& out, const ResultRow& row, RowKind kind, OutputForm form);
