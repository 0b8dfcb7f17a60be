// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The few things that differ between platforms, kept here so that no other code
// needs to know which platform it runs on.

// True when standard output is a terminal (a console window on Windows).
bool standard_output_is_terminal();

// Writes all `count` bytes to standard output, going on after an interrupted write and
// waiting while a non-blocking output is full. Returns false when the output refused
// them (a full device, a closed descriptor, a pipe without reader, a file-size limit).
bool write_standard_output(const char* bytes, std::size_t count);

// Opens the file `path` for reading, apart from any other stream on it, and returns
// its length in bytes: 0 when it cannot be opened, -1 when its length cannot be had
// (a pipe or a FIFO). Never waits for a FIFO's writer.
std::int64_t file_size_by_name(const char* path);

// What an open file is, as its descriptor reports it now.
struct FileFacts {
    bool directory;
    bool regular;        // a regular file, whose size is its length
    std::uint64_t size;  // the length of a regular file, else 0
};

// Opens `path` read-only, in binary, and returns its descriptor, or -1 when it
// cannot be opened.
int open_read_only(const char* path);

// Fills `facts` for the open `descriptor`; false when the system cannot say.
bool file_facts(int descriptor, FileFacts& facts);

// Reads up to `count` bytes from the descriptor's position into `buffer`, retrying
// an interrupted read. Returns the bytes read, 0 at the end of the file, -1 on an error.
std::int64_t read_some(int descriptor, unsigned char* buffer, std::size_t count);

// Reads up to `count` bytes of the file from byte `offset` on into `buffer`, with
// positioned reads that leave the descriptor's position alone. Returns the number
// of bytes read: fewer than `count` at the end of the file or when it cannot be read there.
std::size_t read_at(int descriptor, std::uint64_t offset, unsigned char* buffer, std::size_t count);

void close_file(int descriptor);

// The alignment a mapping's file offset needs.
std::size_t mapping_granularity();

// Maps `length` bytes of the file from `offset` (a multiple of mapping_granularity())
// read-only, advised for one pass front to back. Returns nullptr where the file or
// the platform cannot be mapped in a way that survives the file shrinking: then the
// caller reads instead.
const unsigned char* map_for_reading(int descriptor, std::uint64_t offset, std::size_t length);

void unmap(const unsigned char* view, std::size_t length);

// Runs `work(context)`. Returns true when it returned, false when it touched a
// mapped page that the file no longer holds (the file shrank): `work` is then left
// where it stood, so it must hold no resource of its own while it reads a mapping.
// Safe on any number of threads at once; a bus error outside such a run ends the
// process as it would have without this.
bool run_until_bus_error(void (*work)(void* context), void* context);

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
