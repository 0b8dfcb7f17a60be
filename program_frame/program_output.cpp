// SPDX-License-Identifier: MIT
#include "program_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

// Large enough that a whole report or a long run of progress lines goes out in few writes.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;
char output_buffer[OUTPUT_BUFFER_SIZE];
std::size_t pending = 0;

// On a terminal the buffer only holds one formatted text on its way out.
bool written_at_once = false;
bool output_failed = false;
int failure_error = 0;

void note_failure(int error) {
    output_failed = true;
    failure_error = error != 0 ? error : EIO;
}

void write_through(const char* bytes, std::size_t count) {
    if (!output_failed && count > 0) {
        errno = 0;
        if (!write_standard_output(bytes, count)) {
            note_failure(errno);
        }
    }
}

void write_pending() {
    write_through(output_buffer, pending);
    pending = 0;
}

}  // namespace

void set_up_program_output() {
    let_file_size_limit_fail_writes();
    written_at_once = standard_output_is_terminal();
}

void print_output(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    print_output_list(format, arguments);
    va_end(arguments);
}

void print_output_list(const char* format, std::va_list arguments) {
    // Formatted straight into the buffer's free room; a text that does not fit is
    // formatted again after the pending bytes are written out, and a text longer than
    // the whole buffer (a very long archive name) gets a block of its own.
    std::va_list retry;
    va_copy(retry, arguments);
    const int needed = std::vsnprintf(output_buffer + pending, OUTPUT_BUFFER_SIZE - pending, format, arguments);
    if (needed < 0) {
        note_failure(errno);
    } else if (static_cast<std::size_t>(needed) < OUTPUT_BUFFER_SIZE - pending) {
        pending += static_cast<std::size_t>(needed);
    } else {
        write_pending();
        const auto length = static_cast<std::size_t>(needed);
        if (length < OUTPUT_BUFFER_SIZE) {
            std::vsnprintf(output_buffer, OUTPUT_BUFFER_SIZE, format, retry);
            pending = length;
        } else if (char* block = static_cast<char*>(std::malloc(length + 1))) {
            std::vsnprintf(block, length + 1, format, retry);
            write_through(block, length);
            std::free(block);
        } else {
            note_failure(ENOMEM);
        }
    }
    va_end(retry);
    if (written_at_once) {
        write_pending();
    }
}

void write_output(const char* bytes, std::size_t count) {
    if (written_at_once || count >= OUTPUT_BUFFER_SIZE) {
        write_pending();
        write_through(bytes, count);
    } else {
        if (count > OUTPUT_BUFFER_SIZE - pending) {
            write_pending();
        }
        std::memcpy(output_buffer + pending, bytes, count);
        pending += count;
    }
}

bool flush_output() {
    write_pending();
    return !output_failed;
}

int output_error() { return failure_error; }

void finish(ExitStatus status) {
    const bool written = flush_output();
    if (status == ExitStatus::ok && !written) {
        status = ExitStatus::output_failed;
    }
    std::exit(static_cast<int>(status));
}
