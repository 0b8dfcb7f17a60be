// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// Both programs end the process on every outcome, so a harness runs a program's
// entry in a forked child: the child writes standard output and standard error to
// files of its own and ends as the program ends it, while the parent looks at what
// it left behind.

// A program's whole entry, as main calls it; it ends the process.
using ProgramEntry = void (*)(int argc, char** argv);

// What one child run left behind.
struct ChildRun {
    std::string out;   // everything written to standard output
    std::string err;   // everything written to standard error (sanitizer reports land here)
    int status;        // the exit status, when the child exited
    int signal;        // the signal that ended the child, or 0 when it exited
    std::string name;  // the completed archive name the program was given
};

// Writes `size` bytes at `data` to a file named INPUT.QAX in a directory of this
// process, then runs `entry` in a forked child with the argument ".../INPUT" (so the
// program completes the name itself) and waits for it. The child's coverage counters
// are carried back into this process, so that the fuzzer sees the paths the program took.
ChildRun run_program_in_child(ProgramEntry entry, const unsigned char* data, std::size_t size);

// Prints what went wrong and what `run` left behind to standard error, removes the
// working directory and aborts, so that the fuzzer keeps the input as a crash.
[[noreturn]] void report_bad_run(const ChildRun& run, const char* what);
