// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The few things both programs need from the system, kept here so that no other
// code needs to know which platform it runs on.
//
// A port is a source file that defines every function below (platform_posix.cpp,
// platform_windows.cpp, platform_browser.cpp, the last two with the mapping half
// in platform_unmapped.cpp), picked by archive/CMakeLists.txt; nothing else in the
// programs changes. What the reader relies on, and each port must give:
// - Opening: open_read_only opens a file for reading in binary (a FIFO may wait for
//   its writer there: the programs read it); file_size_by_name never waits.
// - Reading: read_some from the descriptor's position (which seek_to sets) and
//   read_at at an offset that leaves it alone both go on after an interrupted call,
//   and say the end of the file by returning fewer bytes than asked for.
// - Mapping is optional: a port that cannot map a file in a way that survives the
//   file shrinking returns nullptr from map_for_reading for every file, keeps unmap
//   a no-op and run_until_bus_error a plain call, and every archive is then read:
//   platform_unmapped.cpp is that half, for Windows and the browser.
//   A port that maps reports a page the file no longer holds by leaving the work in
//   run_until_bus_error, never by ending the process.
// - Descriptors are small non-negative integers, -1 for none.
// - The processor: a port for 64-bit ARM says whether the processor has the
//   polynomial multiply (platform_linux_arm64.cpp), which the checksum uses where
//   the build does not require it.
// - Texts are UTF-8: the arguments, the names opened and everything written.

// Sets `argc` and `argv`, as main received them, to the program's arguments in UTF-8,
// split into words as the system's start-up splits its command line, with no name
// patterns expanded; they last until the process ends. Where the system passes them
// in UTF-8 already, it leaves them as they are.
void take_arguments_in_utf8(int& argc, char**& argv);

// True when standard output is a terminal (a console window on Windows).
bool standard_output_is_terminal();

// Makes a write past the process's file-size limit fail as a write (SIGXFSZ ignored
// where the platform has it), so that the run ends with the status of lost output
// rather than by a signal.
void let_file_size_limit_fail_writes();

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

// Moves the descriptor's position to byte `offset` of the file; false when it cannot.
bool seek_to(int descriptor, std::uint64_t offset);

void close_file(int descriptor);

// The alignment a mapping's file offset needs: the page size, or the system's
// allocation granularity where that is larger; always a whole number of 4 KiB pages.
std::size_t mapping_granularity();

// The size of the large folios the page cache holds a large file in, a power of two
// and a whole number of mapping granules (2 MiB on Linux: one page-table entry maps
// one on x86-64 and on ARM with 4 KiB pages, when the view of a file lies as far
// from a multiple of it as its offset in the file does); mapping_granularity() where
// the system has no such folios or maps nothing.
std::size_t large_folio_size();

// Maps `length` bytes of the file from `offset` (a multiple of mapping_granularity())
// read-only, advised for one pass front to back; a view of a large folio or more
// lies as far from a multiple of large_folio_size() as `offset` does. Returns nullptr
// where the file or the platform cannot be mapped in a way that survives the file
// shrinking: then the caller reads instead.
const unsigned char* map_for_reading(int descriptor, std::uint64_t offset, std::size_t length);

// Maps `length` bytes of the file from `offset` (a multiple of mapping_granularity())
// in place of `view`, a view of `view_length` bytes (at least `length`) that
// map_for_reading gave, and unmaps the rest of it: a window moved this way costs
// one system call and keeps its place. Returns false when the mapping fails; the
// old view is gone then too.
bool remap_for_reading(const unsigned char* view, std::size_t view_length, int descriptor, std::uint64_t offset,
                       std::size_t length);

// Gives back the pages of `length` bytes of a view from `view` (whole pages, a part
// of a view map_for_reading gave): the process no longer holds them, the file's bytes
// stay where they were, and a later read of them maps them again.
void give_back_mapped_pages(const unsigned char* view, std::size_t length);

void unmap(const unsigned char* view, std::size_t length);

// The page faults this process has met so far that needed no read from the disk
// (minor faults), which a walk over a mapping takes one per page-table entry it
// fills; 0 where the system does not count them.
std::uint64_t page_faults_so_far();

// Runs `work(context)`. Returns true when it returned, false when it touched a
// mapped page that the file no longer holds (the file shrank): `work` is then left
// where it stood, so it must hold no resource of its own while it reads a mapping.
// Safe on any number of threads at once; a bus error outside such a run ends the
// process as it would have without this.
bool run_until_bus_error(void (*work)(void* context), void* context);

// True when the processor multiplies 64-bit polynomials over GF(2) (the PMULL of
// 64-bit ARM's cryptographic extension), as the system reports it. Defined by the
// ports for 64-bit ARM only, and asked only by builds that do not require it.
bool processor_multiplies_polynomials();
