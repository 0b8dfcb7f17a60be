// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// What the command line asks QaxScan to do.
struct ScanOptions {
    std::vector<std::string> paths;       // archives and directories, in the order given
    std::vector<std::string> path_lists;  // files of NUL-separated paths; "-" is standard input
    unsigned jobs = 0;                    // archives checked at a time; 0: one per usable processor
    bool damaged_only = false;            // list only the archives that are not OK
    bool json = false;                    // JSON Lines instead of text lines
    bool quiet = false;                   // neither progress bar nor summary
};

// What the command line amounts to.
enum class CommandLine { scan, help, version, usage_error };

struct ParsedCommandLine {
    CommandLine kind;
    ScanOptions options;  // filled in for `scan`
    std::string error;    // for `usage_error`: what is wrong, one line without its line end
};

// Reads the options and paths of `argc` and `argv` as main receives them. "--" ends
// the options; a lone "-" is a path.
ParsedCommandLine parse_command_line(int argc, char** argv);

// The usage text naming every option, line ends included.
extern const char* const USAGE_TEXT;

// The most archives that may be checked at a time.
inline constexpr unsigned MAXIMUM_JOBS = 1024;
