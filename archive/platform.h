#pragma once

#include <cstdint>
#include <cstdio>

// The few things that differ between platforms, kept here so that no other code
// needs to know which platform it runs on.

// True when standard output is a terminal (a console window on Windows).
bool standard_output_is_terminal();

// Moves `stream` forward by `count` bytes from its current position, with 64-bit
// positions on every platform. Returns false when the position cannot be moved.
bool skip_forward(std::FILE* stream, std::uint64_t count);

// Opens the file `path` for reading, apart from any other stream on it, and returns
// its length in bytes: 0 when it cannot be opened, -1 when its length cannot be had.
std::int64_t file_size_by_name(const char* path);
