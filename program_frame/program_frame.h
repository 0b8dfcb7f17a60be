// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "archive_verification.h"

// Both programs carry this version, shown as 1.03.
inline constexpr int PROGRAM_VERSION_MAJOR = 1;
inline constexpr int PROGRAM_VERSION_MINOR = 3;

// The extension added to an archive name that lacks it.
inline constexpr std::string_view ARCHIVE_EXTENSION = ".QAX";

// The start of both programs: sets up standard output, prints the banner of
// `program_name`, checks for exactly one argument (else prints the usage text and
// ends the process) and returns that argument as a completed archive name. A name
// too long for the memory left cannot be opened: its message shows the argument as
// given and the process ends with status 11.
std::string start_program(const char* program_name, int argc, char** argv);

// True when `name` ends in ".QAX" in any ASCII case: QaxScan's test of a name in a
// directory, and the test of whether an argument needs the extension added.
bool ends_with_archive_extension(std::string_view name);

// Returns `argument` with ".QAX" appended unless it already ends in ".QAX" in any
// ASCII case. The name is held whole, however long.
std::string complete_archive_name(std::string_view argument);

// Prints the message for a fault verdict (11 shows `archive_name`) and ends the
// process with its status.
[[noreturn]] void fail_with_verdict(const ArchiveVerdict& verdict, const char* archive_name);
