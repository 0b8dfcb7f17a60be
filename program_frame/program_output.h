// SPDX-License-Identifier: MIT
#pragma once

#include <cstdarg>
#include <cstddef>

#include "exit_status.h"

#if defined(__GNUC__)
#define QAX_PRINTF_FORMAT(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define QAX_PRINTF_FORMAT(format_index, first_argument)
#endif

// Writes out all pending output and ends the process with `status`, or with
// output_failed where `status` is ok but the output could not be written in full:
// a fault the archive shows matters more than the lost text.
[[noreturn]] void finish(ExitStatus status);

// Everything the programs write to standard output goes through here, so that a
// write that fails is remembered and the run can end with a status that says so.

// Chooses how standard output is written: at once on a terminal, so each line shows
// the moment it is printed; through a fixed buffer otherwise. A file-size limit then
// fails a write like a full disk. Called once, first.
void set_up_program_output();

// Writes the printf-style text to standard output.
void print_output(const char* format, ...) QAX_PRINTF_FORMAT(1, 2);

// print_output with its arguments already gathered.
void print_output_list(const char* format, std::va_list arguments) QAX_PRINTF_FORMAT(1, 0);

// Writes `count` bytes to standard output.
void write_output(const char* bytes, std::size_t count);

// Writes out everything pending. Returns false when any write so far failed or could
// not be completed; once one has, later output is dropped, since it could only be
// shown with a gap.
bool flush_output();

// 0 while every write so far went out; otherwise the system's error number for the
// first that failed, for a program that explains its failure.
int output_error();
