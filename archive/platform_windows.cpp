// SPDX-License-Identifier: MIT
// The platform layer on Windows, through the C library's descriptors.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>
#include <cstdio>

#include "platform.h"

bool standard_output_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

// Windows has no file-size limit that signals.
void let_file_size_limit_fail_writes() {}

bool write_standard_output(const char* bytes, std::size_t count) {
    // The C library's text-mode stream turns each "\n" into the CR LF a Windows user
    // expects and leaves a bare "\r" as it is.
    return std::fwrite(bytes, 1, count, stdout) == count && std::fflush(stdout) == 0;
}

int open_read_only(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

bool file_facts(int descriptor, FileFacts& facts) {
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0) {
        return false;
    }
    facts.directory = (status.st_mode & _S_IFMT) == _S_IFDIR;
    facts.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    facts.size = facts.regular && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return true;
}

std::int64_t read_some(int descriptor, unsigned char* buffer, std::size_t count) {
    const auto limited = static_cast<unsigned>(count < INT_MAX ? count : INT_MAX);
    return _read(descriptor, buffer, limited);
}

std::size_t read_at(int descriptor, std::uint64_t offset, unsigned char* buffer, std::size_t count) {
    std::size_t got = 0;
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    while (got < count) {
        const std::uint64_t at = offset + got;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD read_now = 0;
        if (ReadFile(file, buffer + got, static_cast<DWORD>(count - got), &read_now, &position) == 0 || read_now == 0) {
            break;
        }
        got += read_now;
    }
    return got;
}

bool seek_to(int descriptor, std::uint64_t offset) {
    return _lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

void close_file(int descriptor) { _close(descriptor); }

std::int64_t file_size_by_name(const char* path) {
    const int descriptor = open_read_only(path);
    if (descriptor < 0) {
        return 0;
    }
    std::int64_t size = -1;
    FileFacts facts{};
    if (file_facts(descriptor, facts) && facts.regular) {
        size = static_cast<std::int64_t>(facts.size);
    } else {
        size = _lseeki64(descriptor, 0, SEEK_END);
        if (size < 0) {
            size = -1;
        }
    }
    close_file(descriptor);
    return size;
}

// Windows reports a page that can no longer be read (a network share gone, a medium
// removed) as an in-page exception, which only structured exception handling
// catches; the MinGW compilers have none for C++, and leaving a vectored handler by
// a long jump is not supported there. A mapped view would also make Windows refuse
// another program's shortening of the file. So nothing is mapped on Windows and
// every archive is read (platform_unmapped.cpp).
