// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk_key.h"
#include "exit_status.h"

// A catalogue read back: what `QaxScan --catalog --json` or `--catalog --csv` wrote of
// each archive, as far as comparing it with a later scan needs: the path, the verdict
// the disk key with the file's size, and the system's reason where an archive could not
// be opened. Nothing here touches a file or a thread, and
// nothing in the text read is trusted: every line is checked as it comes.

// What tells one archive file from another of the same disk: its information
// header's CRC and creation time as stored, where the header could be read. A file
// that moved keeps them, while two archives of different disks whose keys cover only
// the same few records, as damaged ones may, differ in them.
struct HeaderMark {
    bool read = false;
    std::uint16_t crc = 0;
    std::int32_t created = 0;
    bool operator==(const HeaderMark&) const = default;
};

// What a catalogue says of one archive: 56 bytes in a 64-bit build, the texts apart.
struct CatalogRecord {
    // In CatalogRecords::texts, as a text line shows them: the path, then the message
    // and, after a tab where there is one, the reason (no text so shown holds a tab).
    std::size_t text_offset;
    std::uint32_t path_length;
    std::uint32_t verdict_length;  // of the message and the reason
    DiskKey key;
    std::uint64_t file_size;
    // The catalogue's line that holds it, from 1; of an archive of a scan, its place
    // there, by which the comparison asks for its file (compare_with_catalog).
    std::uint32_t line;
    HeaderMark header;
    std::uint8_t status;
    bool keyed;  // `key` and `file_size` are there: the archive's track records were listed
    // A line for a place the scan could not search, whole or in part, as the scan
    // knows it or, in a catalogue, as its message tells (places_not_searched_message).
    bool place_not_searched;
    // A line for what is no archive (a link to a directory, a directory loop, a FIFO,
    // device or socket), as its message tells (is_not_an_archive_message).
    bool not_an_archive;
};

// The archives of a catalogue or of a scan.
struct CatalogRecords {
    std::string texts;
    std::vector<CatalogRecord> records;
};

// The beginnings of the messages of a place the scan could not search, whole or in
// part (the system's reason and a full stop follow): no archive's message begins so.
inline constexpr std::string_view UNREADABLE_DIRECTORY_MESSAGE = "Can't read directory: ";
inline constexpr std::string_view PARTLY_READ_DIRECTORY_MESSAGE = "Can't read all of the directory: ";
inline constexpr std::string_view NOT_SEARCHED_MESSAGE = "Not searched for lack of resources: ";

// Whether `message` is the message of a place the scan could not search, whole or in part.
bool is_place_not_searched_message(std::string_view message);

// The messages of what the scan lists that is no archive, none of them opened: no
// archive's message is one of them.
inline constexpr std::string_view LINK_TO_DIRECTORY_MESSAGE = "Symbolic link to a directory, not followed.";
inline constexpr std::string_view DIRECTORY_LOOP_MESSAGE = "Directory loop, not searched again.";
inline constexpr std::string_view NOT_A_REGULAR_FILE = "Not a regular file, not opened.";

// Whether `message`, of a line with status 11, tells that what it lists is no archive.
bool is_not_an_archive_message(std::string_view message);

// The path of `record`, as a text line shows it.
std::string_view record_path(const CatalogRecords& records, const CatalogRecord& record);

// The fault message of `record`, as a text line shows it; empty for OK.
std::string_view record_message(const CatalogRecords& records, const CatalogRecord& record);

// Why the system could not open or read the archive of `record`, as a text line shows
// it; empty where it gave no reason, or the catalogue was written before reasons were.
std::string_view record_reason(const CatalogRecords& records, const CatalogRecord& record);

// Adds an archive of a scan, the one at `place` there: `path`, `message` and the
// system's `reason` in UTF-8, `key` (null where the information header could not be
// read) with the file's size and the mark of its `header`; or, `place_not_searched`,
// the line of a place the scan could not search, whole or in part; a line for what is
// no archive as its message tells.
void add_scanned_record(CatalogRecords& records, std::string_view path, ExitStatus status, std::string_view message,
                        std::string_view reason, const DiskKey* key, std::uint64_t file_size, HeaderMark header,
                        bool place_not_searched, std::uint32_t place);

// Orders two paths as a text line shows them byte by byte, as the scan orders its
// lines: "\" and "/" both separate, a run of separators counts as one "/", and a "."
// name before a separator is dropped ("./d/x" and "d/./x" are "d/x").
// Negative, zero or positive, as std::string_view::compare.
int compare_catalog_paths(std::string_view a, std::string_view b);

// Whether `path` names a place inside the folder `place`, paths compared as
// compare_catalog_paths compares them.
bool lies_under(std::string_view place, std::string_view path);

// Sorts `records` by compare_catalog_paths, records of one path in the order they came.
void sort_by_path(CatalogRecords& records);

// A catalogue being read line by line.
struct CatalogReading {
    CatalogRecords records;
    // The catalogue's size in bytes where known, 0 where not: room for as many
    // records as lines like the first would fill is made at once, not grown.
    std::uint64_t expected_bytes = 0;
    std::uint32_t lines = 0;  // lines read so far
    bool csv = false;         // the first line was a CSV header row
    // For CSV, the cells of each row, and where its path, status, message, file_size,
    // disk_key, reason, header_crc and created_stamp are; a catalogue written before
    // reasons has no reason column.
    std::size_t csv_cells = 0;
    std::array<std::size_t, 8> csv_columns{};
};

// Reads the catalogue's next line, without its line end ("\n", or "\r\n" as Windows
// writes it). False, with `error` naming the line ("line 3: ..."), where it is no line
// QaxScan writes in a catalogue: then the reading cannot go on.
bool read_catalog_line(CatalogReading& reading, std::string_view line, std::string& error);

// Ends the reading after the last line, `cut_short` when the text ended without a
// line end, and sorts the records by compare_catalog_paths. False, with `error`
// naming the line, where the text held no line, ended inside one, or gave a path twice.
bool finish_catalog_reading(CatalogReading& reading, bool cut_short, std::string& error);

// Reads the whole catalogue `text` into `records`, sorted as finish_catalog_reading
// does; false with `error` where read_catalog_line or finish_catalog_reading fails.
bool read_catalog(std::string_view text, CatalogRecords& records, std::string& error);
