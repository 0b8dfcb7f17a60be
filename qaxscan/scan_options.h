// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "result_lines.h"

// What the command line asks QaxScan to do.
struct ScanOptions {
    std::vector<std::string> paths;       // archives and directories, in the order given
    std::vector<std::string> path_lists;  // files of NUL-separated paths; "-" is standard input
    unsigned jobs = 0;                    // archives checked at a time; 0: one per usable processor
    bool damaged_only = false;            // list only the archives that are not OK
    OutputForm form = OutputForm::text;   // how result lines and the summary are written
    bool catalog = false;                 // each result line with the catalogue's items
    bool duplicates = false;              // the groups of archives with one disk key instead of the result lines
    std::string compare_with;  // a catalogue to list the changes since instead of the result lines; empty: none
    bool quiet = false;        // neither progress bar nor summary
};

// Every option QaxScan takes.
enum class ScanOption { jobs, from, damaged, catalog, duplicates, compare, json, csv, quiet, sql_table, help, version };

// How an option is written. The parser, the usage text and the test that holds the
// manual page, the completion and the README to them all read SCAN_OPTIONS.
struct ScanOptionEntry {
    ScanOption option;
    const char* short_form;   // "-j", or nullptr
    const char* long_form;    // "--jobs"
    const char* value_name;   // what its value is called in the usage text; nullptr: it takes none
    const char* description;  // its line in the usage text
};

inline constexpr ScanOptionEntry SCAN_OPTIONS[] = {
    {ScanOption::jobs, "-j", "--jobs", "N", "check N archives at a time (default: one per usable processor)"},
    {ScanOption::from, nullptr, "--from", "FILE", "also check the NUL-separated paths in FILE (- for standard input)"},
    {ScanOption::damaged, nullptr, "--damaged", nullptr, "list only the archives that are not OK"},
    {ScanOption::catalog, nullptr, "--catalog", nullptr, "add every item of each information header, and the disk key"},
    {ScanOption::duplicates, nullptr, "--duplicates", nullptr, "list the groups of archives of one disk instead"},
    {ScanOption::compare, nullptr, "--compare", "OLD", "list what changed since the catalogue OLD instead"},
    {ScanOption::json, nullptr, "--json", nullptr, "write JSON Lines instead of text lines"},
    {ScanOption::csv, nullptr, "--csv", nullptr, "write CSV with a header row instead of text lines"},
    {ScanOption::quiet, "-q", "--quiet", nullptr, "show neither the progress bar nor the summary"},
    {ScanOption::sql_table, nullptr, "--sql-table", nullptr, "show the SQLite table for --catalog --csv and end"},
    {ScanOption::help, "-h", "--help", nullptr, "show this text and end"},
    {ScanOption::version, nullptr, "--version", nullptr, "show the version and end"},
};

// What the command line amounts to.
enum class CommandLine { scan, help, version, sql_table, usage_error };

struct ParsedCommandLine {
    CommandLine kind;
    ScanOptions options;  // filled in for `scan`
    std::string error;    // for `usage_error`: what is wrong, one line without its line end
};

// Reads the options and paths of `argc` and `argv` as main receives them. "--" ends
// the options; a lone "-" is a path.
ParsedCommandLine parse_command_line(int argc, char** argv);

// The usage text naming every option of SCAN_OPTIONS, line ends included.
const std::string& usage_text();

// The most archives that may be checked at a time.
inline constexpr unsigned MAXIMUM_JOBS = 1024;
