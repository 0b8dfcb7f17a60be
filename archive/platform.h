// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The few things that differ between platforms, kept here so that no other code
// needs to know which platform it runs on.

// True when standard output is a terminal (a console window on Windows).
bool standard_output_is_terminal();

// Writes all `count` bytes to standard output, going on after an interrupted write and
// waiting while a non-blocking output is full. Returns false when the output refused
// them (a full device, a closed descriptor, a pipe without reader, a file-size limit).
bool write_standard_output(const char* bytes, std::size_t count);

// The position of `stream` in its file as a 64-bit count, or -1 when it cannot be had.
std::int64_t stream_position(std::FILE* stream);

// Reads up to `count` bytes of the file under the unbuffered `stream` from byte
// `offset` on into `buffer`, in one positioned read where the platform has one.
// Returns the number of bytes read: fewer than `count` at the end of the file or
// when the file cannot be read there. Leaves the stream's own position undefined.
std::size_t read_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer, std::size_t count);

// Opens the file `path` for reading, apart from any other stream on it, and returns
// its length in bytes: 0 when it cannot be opened, -1 when its length cannot be had.
std::int64_t file_size_by_name(const char* path);
