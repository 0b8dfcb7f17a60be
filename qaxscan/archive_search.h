// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// One line of the scan's result: an archive to check, or a place that could not be
// searched or opened as an archive, which is listed with status 11 and `problem`.
struct ScanItem {
    std::string path;     // as given, or the directory given joined with the names below it
    std::string problem;  // empty for an archive to check, else why it is not checked
};

// Every archive the `paths` name, sorted by path in byte order, each path once.
// A path that leads to a directory (through symbolic links too) is searched to every
// depth for entries whose names end in ".qax" in any case; any other path is an
// archive to check as given. Within the search:
// - a directory is entered, unless it is one of the directories it lies in (a loop);
// - a regular file, or a symbolic link to one or to nothing, is an archive to check;
// - a symbolic link to a directory is never followed, and neither it nor any other
//   kind of file (FIFO, device, socket) is opened: each is listed with its problem;
// - a directory that cannot be read is listed with its problem, the rest goes on.
// Up to `threads` threads look up what the paths given lead to.
std::vector<ScanItem> search_archives(const std::vector<std::string>& paths, unsigned threads);

// Appends the NUL-separated paths read from `stream` to the end of the file to
// `paths`; an empty text after the last NUL is no path. Returns false on a read error.
bool read_path_list(std::FILE* stream, std::vector<std::string>& paths);

// Whether `name` ends in ".qax" in any mix of capital and small letters.
bool has_archive_extension(const std::string& name);
