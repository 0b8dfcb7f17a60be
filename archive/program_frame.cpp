#include "program_frame.h"

#include <cstdlib>

#include "exit_status.h"
#include "platform.h"

namespace {

constexpr const char* COPYRIGHT_LINE =
    "Copyright (c) 2026 the QAX Tools developers. Free to use, copy and share.";

// Large enough that a whole report or a long run of progress lines goes out in few writes.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;
char output_buffer[OUTPUT_BUFFER_SIZE];

// A terminal shows every line the moment it is printed; redirected output is buffered
// and written out when the process ends.
void set_up_standard_output() {
    if (standard_output_is_terminal()) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    } else {
        std::setvbuf(stdout, output_buffer, _IOFBF, OUTPUT_BUFFER_SIZE);
    }
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool ends_with_extension(std::string_view name) {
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

// The usage text ends the process with the number of characters it printed, so that
// each program has a stable non-zero status for it.
[[noreturn]] void exit_with_usage(const char* program_name) {
    const int printed = std::printf("Usage: %s file[.QAX]\n\n", program_name);
    std::fflush(stdout);
    std::exit(printed);
}

}  // namespace

std::string start_program(const char* program_name, int argc, char** argv) {
    set_up_standard_output();
    std::printf("\n%s:  Version %01d.%02d\n", program_name, PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR);
    std::printf("%s\n\n", COPYRIGHT_LINE);
    if (argc != 2) {
        exit_with_usage(program_name);
    }
    return complete_archive_name(argv[1]);
}

std::string complete_archive_name(std::string_view argument) {
    std::string name(argument);
    if (!ends_with_extension(name)) {
        name += ARCHIVE_EXTENSION;
    }
    return name;
}
