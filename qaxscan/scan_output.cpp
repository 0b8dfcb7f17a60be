// SPDX-License-Identifier: MIT
#include "scan_output.h"

#include <cerrno>
#include <cstring>

#include "scan_platform.h"

namespace {

// Large enough that a fast collection goes out in few writes.
constexpr std::size_t LINE_BUFFER_SIZE = 64 * 1024;
char line_buffer[LINE_BUFFER_SIZE];
std::size_t gathered = 0;
// On a pipe, no write is longer than this, so each is given to the reader whole.
std::size_t whole_write_size = 0;
int failure_error = 0;
// Set when a stop signal came and the output would not take the rest in time: what
// follows could only be shown after a gap.
bool given_up = false;

// Writes `count` bytes of whole lines in pieces that each end a line and, on a
// pipe, fit one write the reader gets whole (a longer line goes alone).
void write_out(const char* bytes, std::size_t count) {
    while (count > 0 && failure_error == 0 && !given_up) {
        std::size_t piece = count;
        if (whole_write_size > 0 && count > whole_write_size) {
            piece = 0;
            for (std::size_t at = whole_write_size; at > 0 && piece == 0; --at) {
                if (bytes[at - 1] == '\n') {
                    piece = at;
                }
            }
            if (piece == 0) {
                const void* line_end = std::memchr(bytes, '\n', count);
                piece = line_end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_end) - bytes) + 1
                                            : count;
            }
        }
        errno = 0;
        const OutputWrite written = write_output_until_stopped(bytes, piece);
        if (written == OutputWrite::refused) {
            failure_error = errno != 0 ? errno : EIO;
            return;
        }
        if (written == OutputWrite::stopped) {
            given_up = true;
            return;
        }
        bytes += piece;
        count -= piece;
    }
}

}  // namespace

void set_up_line_output() { whole_write_size = standard_output_whole_write_size(); }

void write_lines(const char* bytes, std::size_t count) {
    if (count > LINE_BUFFER_SIZE - gathered) {
        flush_lines();
    }
    if (count > LINE_BUFFER_SIZE) {
        write_out(bytes, count);
        return;
    }
    std::memcpy(line_buffer + gathered, bytes, count);
    gathered += count;
}

bool flush_lines() {
    write_out(line_buffer, gathered);
    gathered = 0;
    return failure_error == 0 && !given_up;
}

int line_output_error() { return failure_error; }
