// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "archive_builder.h"

// A built program run on a POSIX pseudo-terminal and fed through a FIFO, so that a
// test can look at the terminal while the program still waits for bytes.

// A pseudo-terminal's controlling side and the name of the side a program opens.
struct PseudoTerminal {
    int controller = -1;
    std::string name;
};

// Opens a new pseudo-terminal; controller is -1 when none can be had.
PseudoTerminal open_pseudo_terminal();

// Starts `program` with the one `argument` in a child whose `shown_stream`
// (STDOUT_FILENO or STDERR_FILENO) is the terminal, which passes the program's bytes
// through as they are; when standard error is shown, standard output goes to
// /dev/null. Returns the child's process id, or -1.
pid_t start_on_terminal(const PseudoTerminal& terminal, int shown_stream, const char* program,
                        const std::string& argument);

// Starts `program` with `arguments` in a child whose standard error is the terminal,
// passing the program's bytes through as they are, and whose standard output is
// `output`. Returns the child's process id, or -1.
pid_t start_with_error_on_terminal(const PseudoTerminal& terminal, const char* program,
                                   std::vector<std::string> arguments, int output);

// Opens the FIFO at `path` for writing once `reader` has opened it for reading.
// Returns -1, instead of waiting for ever, when `reader` ends first (it is then
// reaped).
int open_fifo_for_writing(const std::string& path, pid_t reader);

// Writes bytes[from, to) to `fd`; false on a failed write.
bool write_all(int fd, const Bytes& bytes, std::size_t from, std::size_t to);

// Reads from `fd` into `seen` until it holds `wanted`, the writer is gone, or
// `quiet_milliseconds` pass without a byte (by default a guard against a hang).
// Returns whether `wanted` was seen.
bool read_until(int fd, std::string& seen, const std::string& wanted, int quiet_milliseconds = 20000);
