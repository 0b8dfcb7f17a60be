// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Defined in a build under AddressSanitizer, whose shadow memory a memory limit on a
// started program would bound before the program's own needs.
#if defined(__SANITIZE_ADDRESS__)
#define QAX_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QAX_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// What one run of a program left behind.
struct ProgramRun {
    std::string out;  // everything written to standard output, byte for byte
    std::string err;  // everything written to standard error
    int status;       // the exit status; on POSIX 128 plus the signal that ended it, if one did
};

// Runs the program at `path` with `arguments` (argv[1] onward, in UTF-8, passed so that each
// arrives whole, with no shell between) in the current environment, with standard
// input empty, and waits for it to end.
ProgramRun run_program(const std::string& path, const std::vector<std::string>& arguments);

// Defined where run_measured_program gives the program's own peak memory: on POSIX,
// not under AddressSanitizer, whose shadow memory counts, and not under an emulator.
#if !defined(_WIN32) && !defined(QAX_UNDER_ADDRESS_SANITIZER) && !defined(QAX_PROGRAMS_RUN_UNDER_EMULATOR)
#define QAX_PEAK_MEMORY_MEASURED 1
#endif

#ifdef QAX_PEAK_MEMORY_MEASURED
// A run and the most memory the program held at once.
struct MeasuredRun {
    ProgramRun run;
    std::uint64_t peak_memory;  // its peak resident size in bytes, its libraries' pages included
};

// Runs the program like run_program, started from a small process of its own so that
// its peak resident size is its own and not the test's, and gives that too.
MeasuredRun run_measured_program(const std::string& path, const std::vector<std::string>& arguments);
#endif

#ifndef _WIN32
// Runs the program like run_program, but its child calls `prepare_child` between the
// fork and the start of the program, to point standard output elsewhere (`out` is
// then empty), set signal dispositions or limits, with calls that are safe there.
// `while_running` is called once the program has started, before it is waited for,
// for instance to read a pipe it writes to.
ProgramRun run_prepared_program(const std::string& path, const std::vector<std::string>& arguments,
                                const std::function<void()>& prepare_child, const std::function<void()>& while_running);

// How a test of places that the unprivileged user "nobody" may not read runs a
// program as that user: the superuser, who may run the tests, reads every file.
struct UnprivilegedStart {
    bool possible;        // false where that user cannot start the program
    std::string command;  // put before a program in a shell command; empty unless the tests run as the superuser
    std::string why_not;  // where not possible, the reason the test is skipped
};

// Where that user can start `program` (tried with --version), opens `folder` for it
// to enter and read, closes each of `closed` to every user held to permissions, and
// gives the command that starts a program as that user. Where it cannot (no setpriv,
// or a folder on the way to the program, or its launcher, it may not read), changes
// nothing and says why.
UnprivilegedStart close_to_unprivileged_user(const std::string& program, const std::filesystem::path& folder,
                                             const std::vector<std::filesystem::path>& closed);
#endif

// Sets the environment variable `name` to `value` for this process and the programs
// it runs, or removes it when `value` is null. On Windows an empty value removes it too.
void set_environment(const char* name, const char* value);

// The text that printf would print for `format` and its arguments.
std::string formatted(const char* format, ...);

// `text` as a program writes it to standard output on this platform, where each
// "\n" is the platform's line end. Every expected output goes through this.
std::string platform_text(const std::string& text);

// Empty when `actual` is `expected`; otherwise a report of three lines, however long
// the texts: both lengths, where they differ first (the byte's offset, and its line
// and column counted from 1), and each text's bytes around that place, up to its line end.
// Outputs of megabytes are compared through this rather than printed or diffed whole.
std::string output_difference(const std::string& actual, const std::string& expected);

// The reason the system gives, as QaxScan shows it, for a path that names no file in
// a folder that exists: its text for ENOENT, on Windows its own text for a file not
// found without its full stop, in UTF-8.
std::string file_not_found_reason();

// The banner both programs print first, for `program_name`.
std::string banner(const std::string& program_name);
