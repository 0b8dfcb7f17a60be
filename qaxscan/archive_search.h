// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "scan_platform.h"

// Why a line has status 11, as the summary counts them.
enum class Unreadable : unsigned char {
    cannot_open,            // the archive could not be opened
    not_regular_file,       // a FIFO, device or socket, not opened
    link_to_directory,      // a symbolic link to a directory, not followed
    directory_loop,         // a directory inside itself, not searched again
    unreadable_directory,   // a directory that could not be read
    partly_read_directory,  // a directory whose reading failed part way
};
inline constexpr std::size_t UNREADABLE_KINDS = 6;

// One line of the scan's result: an archive to check, or a place that could not be
// searched or opened as an archive, which is listed with `problem_status` and `problem`.
struct ScanItem {
    std::string path;     // as given, or the directory given joined with the names below it
    std::string problem;  // empty for an archive to check, else why it is not checked
    ExitStatus problem_status = ExitStatus::cannot_open_archive;
    Unreadable reason = Unreadable::cannot_open;  // with a problem, its kind
    // Of the file or directory the path leads to (a link followed), where known:
    // items of one identity are one file, under different names where their
    // places differ (hard links, links), else one place, listed once.
    FileIdentity identity{};
};

// The status of a line for a place the scan could not check for lack of descriptors
// or memory: no archive status, since it says nothing about the archive.
inline constexpr ExitStatus STATUS_NOT_CHECKED = static_cast<ExitStatus>(2);

// Below 0, 0 or above 0 as the path `a` comes before, with or after `b` in the order
// of the lines: byte by byte, each separator (on Windows `\` and `/`) counting as
// `/`, so that a tree gives its lines in one order on every system and a folder's
// items come where its name and a `/` would.
int compare_paths(std::string_view a, std::string_view b);

// Where the last name of `path` begins: after its last separator, 0 for a name
// alone, its length where it ends in a separator.
std::size_t last_name_start(const std::string& path);

// `path` as two paths to one place are compared: without repeated separators, a
// trailing one, or "." as a folder ("./d//a.qax" and "d/a.qax" are one path), each
// separator the platform's own.
std::string compared_form(const std::string& path);

// Every archive the `paths` name, sorted by compare_paths (of the paths as
// compared_form gives them), each place once: paths to one file are one place where they end in one
// name in one directory (however that is reached), and the first of them in that
// order is listed.
// A path that leads to a directory (through symbolic links too) is searched to every
// depth, each directory opened in the one that holds it (so no path is too long to
// search; at most 32 held open at once, fewer when descriptors run short), for
// entries whose names end in ".qax" in any case; any other path is an
// archive to check as given. Within the search:
// - a directory is entered, unless it is one of the directories it lies in (a loop),
//   or was entered already by another path (then its items have that path);
// - a regular file, or a symbolic link to one or to nothing, is an archive to check;
// - a symbolic link to a directory is never followed, and neither it nor any other
//   kind of file (FIFO, device, socket) is opened: each is listed with its problem,
//   and so is such a file given as a path;
// - a directory that cannot be read is listed with its problem, the rest goes on
//   (with STATUS_NOT_CHECKED when descriptors or memory ran out).
// Up to `threads` threads look up what the paths given lead to.
std::vector<ScanItem> search_archives(const std::vector<std::string>& paths, unsigned threads);

// Appends the NUL-separated paths read from `stream` to the end of the file to
// `paths`; an empty entry is no path. Returns false on a read error.
bool read_path_list(std::FILE* stream, std::vector<std::string>& paths);
