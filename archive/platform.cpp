// SPDX-License-Identifier: MIT
#include "platform.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Takes a 64-bit offset, since the long of plain fseek has only 32 bits on Windows; returns 0 on
// success.
int move_position(std::FILE* stream, std::int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(stream, offset, origin);
#else
    return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

}  // namespace

std::int64_t stream_position(std::FILE* stream) {
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return static_cast<std::int64_t>(ftello(stream));
#endif
}

bool standard_output_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

bool write_standard_output(const char* bytes, std::size_t count) {
#ifdef _WIN32
    // The C library's text-mode stream turns each "\n" into the CR LF a Windows user
    // expects and leaves a bare "\r" as it is.
    return std::fwrite(bytes, 1, count, stdout) == count && std::fflush(stdout) == 0;
#else
    // One write may take only part of the bytes, so pointer and count move on by what went out: if
    // 4 of 10 bytes are taken, the next turn offers the other 6.
    while (count > 0) {
        const ssize_t put = write(STDOUT_FILENO, bytes, count);
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Whoever made the output non-blocking still wants all of it: wait for room.
            pollfd room{STDOUT_FILENO, POLLOUT, 0};
            // The timeout of -1 waits without limit. Whatever poll reports, even an error on the
            // descriptor, the next write decides the outcome.
            if (poll(&room, 1, -1) >= 0 || errno == EINTR) {
                continue;
            }
        }
        return false;
    }
    return true;
#endif
}

std::size_t read_at(std::FILE* stream, std::uint64_t offset, unsigned char* buffer, std::size_t count) {
    std::size_t got = 0;
#ifdef _WIN32
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    while (got < count) {
        const std::uint64_t at = offset + got;
        // The offset travels in two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD read_now = 0;
        if (ReadFile(file, buffer + got, static_cast<DWORD>(count - got), &read_now, &position) == 0 ||
            read_now == 0) {
            break;
        }
        got += read_now;
    }
#else
    const int file = fileno(stream);
    while (got < count) {
        // A short read is not yet the end, so the loop asks for the rest from offset + got; the
        // stream's own position stays put.
        const ssize_t read_now = pread(file, buffer + got, count - got, static_cast<off_t>(offset + got));
        if (read_now <= 0) {
            if (read_now < 0 && errno == EINTR) {
                continue;
            }
            // End of file (0) and a real error both stop here; the bytes already read still count.
            break;
        }
        got += static_cast<std::size_t>(read_now);
    }
#endif
    return got;
}

std::int64_t file_size_by_name(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return 0;
    }
    std::int64_t size = -1;
    // The position after seeking to the end is the size; a stream that cannot seek, such as a
    // pipe, keeps -1.
    if (move_position(file, 0, SEEK_END) == 0) {
        size = stream_position(file);
        if (size < 0) {
            size = -1;
        }
    }
    std::fclose(file);
    return size;
}
