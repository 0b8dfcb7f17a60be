// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What QaxScan alone needs from the system, beyond what both other programs use
// (platform.h): terminals on standard error, processors, directories and paths. A
// port is one source file that defines every function below (scan_platform_posix.cpp,
// scan_platform_windows.cpp), picked by qaxscan/CMakeLists.txt.

// True when standard error is a terminal (a console window on Windows).
bool standard_error_is_terminal();

// The width in columns of the terminal on standard error, or 0 when it is unknown.
int standard_error_columns();

// The number of processors this process may run on (its affinity mask where the
// platform has one), at least 1.
unsigned usable_processor_count();

// What a path names, as the directory walk tells files apart.
enum class FileKind { missing, directory, regular_file, symbolic_link, other };

// One name in a directory, with the kind of the entry itself (a link is not followed).
struct DirectoryEntry {
    std::string name;
    FileKind kind;
};

// The same for two paths exactly when they name the same directory, while both exist.
struct DirectoryIdentity {
    std::uint64_t volume;
    std::uint64_t file;
    bool operator==(const DirectoryIdentity&) const = default;
};

// Reads the names in the directory `path`, "." and ".." left out, in the order the
// system gives them, into `entries`, and sets `identity` to that directory's. Returns
// an empty text when the whole directory was read, else the system's reason (entries
// read before the failure stay in `entries`).
std::string list_directory(const std::string& path, std::vector<DirectoryEntry>& entries,
                           DirectoryIdentity& identity);

// The kind of file `path` names: with `follow_links`, of the file a symbolic link
// leads to (missing when it leads nowhere); without, of the link itself.
FileKind file_kind(const std::string& path, bool follow_links);

// `directory` and `name` joined with the platform's separator, none doubled.
std::string joined_path(const std::string& directory, const std::string& name);

// Makes standard input give its bytes as they are (Windows would otherwise turn
// "\r\n" into "\n" and stop at the byte 0x1A).
void set_standard_input_binary();

// True where the backslash separates the folders of a path (Windows), so that no
// name holds one and a path shows it as it is.
bool backslash_separates_folders();

// `text` (a path or a message holding one, in the system's encoding) in UTF-8: on
// Windows converted from the system's code page, elsewhere as it is.
std::string text_in_utf8(const std::string& text);
