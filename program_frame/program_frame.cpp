// SPDX-License-Identifier: MIT
#include "program_frame.h"

#include <cstdlib>
#include <new>

#include "exit_status.h"
#include "platform.h"
#include "program_output.h"

namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr const char* COPYRIGHT_LINE = "Copyright (c) 2026 the QAX Tools developers. Free to use, copy and share.";

// The usage text ends the process with the number of characters it printed, so that
// each program has a stable non-zero status for it; that status stands even when the
// text could not be written.
[[noreturn]] void exit_with_usage(const char* program_name) {
    char usage[64];
    const int length = std::snprintf(usage, sizeof usage, "Usage: %s file[.QAX]\n\n", program_name);
    write_output(usage, static_cast<std::size_t>(length));
    flush_output();
    std::exit(length);
}

// The open message for a name too long to be held in the memory left: it shows the
// argument as given, written as it lies, so that showing it needs no memory either.
[[noreturn]] void fail_to_hold_name(std::string_view argument) {
    constexpr std::string_view before = " Can't open input file ";
    constexpr std::string_view after = " .\n\n";
    write_output(before.data(), before.size());
    write_output(argument.data(), argument.size());
    write_output(after.data(), after.size());
    finish(ExitStatus::cannot_open_archive);
}

}  // namespace

std::string start_program(const char* program_name, int argc, char** argv) {
    set_up_program_output();
    print_output("\n%s:  Version %01d.%02d\n", program_name, PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR);
    print_output("%s\n\n", COPYRIGHT_LINE);
    if (argc != 2) {
        exit_with_usage(program_name);
    }
    try {
        return complete_archive_name(argv[1]);
    } catch (const std::bad_alloc&) {
        fail_to_hold_name(argv[1]);
    }
}

bool ends_with_archive_extension(std::string_view name) {
    if (name.size() < ARCHIVE_EXTENSION.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - ARCHIVE_EXTENSION.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (ascii_upper(tail[i]) != ARCHIVE_EXTENSION[i]) {
            return false;
        }
    }
    return true;
}

std::string complete_archive_name(std::string_view argument) {
    std::string name(argument);
    if (!ends_with_archive_extension(name)) {
        name += ARCHIVE_EXTENSION;
    }
    return name;
}

void fail_with_verdict(const ArchiveVerdict& verdict, const char* archive_name) {
    // Where a long name's message cannot be held, the status alone says what happened.
    with_fault_message(
        verdict, archive_name, [](void*, const char* message, std::size_t length) { write_output(message, length); },
        nullptr);
    finish(verdict.status);
}
