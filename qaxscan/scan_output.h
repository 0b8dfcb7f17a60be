// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// QaxScan's standard output: result lines gathered in a fixed buffer and written
// out in whole lines, so that a reader never gets part of a line, however the run
// ends. Not thread-safe: the scan writes under its output lock.

// Looks at what standard output is; called once, before the first line.
void set_up_line_output();

// Adds `count` bytes of whole lines (each ended by its line end), writing out what
// is gathered when the buffer is full.
void write_lines(const char* bytes, std::size_t count);

// Writes out everything gathered. False once any write has failed, or once a stop
// signal came and the output did not take its lines in the time that leaves it
// (write_output_until_stopped): later lines are then dropped, since they could
// only be shown after a gap.
bool flush_lines();

// 0 while every write went out, else the system's error number for the first that failed.
int line_output_error();
