// SPDX-License-Identifier: MIT
// The platform layer on Windows, through the C library's descriptors. Names and
// arguments go to and come from the system in UTF-16 (its wide calls), so that every
// name Windows can hold is found whatever the code page; the programs hold UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "platform_windows_text.h"

namespace {

// The C library's wide start-up splitting, the same as that of the narrow argv.
struct StartupInfo {
    int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              StartupInfo* startup);

// The console standard output writes to, or null when it is a file, a pipe or none.
HANDLE output_console() {
    static const HANDLE console = [] {
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        return output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode) != 0 ? output : nullptr;
    }();
    return console;
}

// The length of `bytes` without the UTF-8 sequence cut short at its end, if one is.
std::size_t whole_sequences_length(const char* bytes, std::size_t count) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::size_t lead = count;
    while (lead > 0 && count - lead < 3 && (byte(lead - 1) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead == 0) {
        return count;
    }
    --lead;
    const std::size_t needed = byte(lead) >= 0xF0 ? 4 : byte(lead) >= 0xE0 ? 3 : byte(lead) >= 0xC0 ? 2 : 1;
    return count - lead < needed ? lead : count;
}

// Writes UTF-8 text to the console as characters, so that it shows right whatever the
// console's code page; a sequence cut between two writes waits for its end.
bool write_console(HANDLE console, const char* bytes, std::size_t count) {
    static char held[4];
    static std::size_t held_count = 0;
    std::string text(held, held_count);
    text.append(bytes, count);
    const std::size_t whole = whole_sequences_length(text.data(), text.size());
    held_count = text.size() - whole;
    std::memcpy(held, text.data() + whole, held_count);
    std::wstring wide;
    for (const wchar_t c : wide_text(std::string_view(text.data(), whole))) {
        if (c == L'\n') {
            wide += L'\r';
        }
        wide += c;
    }
    std::size_t done = 0;
    while (done < wide.size()) {
        const std::size_t rest = wide.size() - done;
        DWORD written = 0;
        if (WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(rest < 16384 ? rest : 16384), &written,
                          nullptr) == 0 ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

void take_arguments_in_utf8(int& argc, char**& argv) {
    int count = 0;
    wchar_t** words = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo startup{0};
    if (__wgetmainargs(&count, &words, &environment, 0, &startup) != 0 || words == nullptr) {
        return;
    }
    // Held until the process ends, as main's own arguments are.
    static std::vector<std::string> texts;
    static std::vector<char*> vector;
    for (int index = 0; index < count; ++index) {
        texts.push_back(utf8_text(words[index]));
    }
    for (std::string& text : texts) {
        vector.push_back(text.data());
    }
    vector.push_back(nullptr);
    argc = count;
    argv = vector.data();
}

bool standard_output_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

// Windows has no file-size limit that signals.
void let_file_size_limit_fail_writes() {}

bool write_standard_output(const char* bytes, std::size_t count) {
    if (const HANDLE console = output_console()) {
        return write_console(console, bytes, count);
    }
    // The C library's text-mode stream turns each "\n" into the CR LF a Windows user
    // expects and leaves a bare "\r" as it is; the bytes are the UTF-8 ones.
    return std::fwrite(bytes, 1, count, stdout) == count && std::fflush(stdout) == 0;
}

int open_read_only(const char* path) { return _wopen(wide_text(path).c_str(), _O_RDONLY | _O_BINARY); }

// From the handle's standard information, not _fstat64, whose question for every
// fact of a file Wine answers only while the file's path is within the host's longest.
bool file_facts(int descriptor, FileFacts& facts) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    facts = FileFacts{false, false, 0};
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        errno = EBADF;
        return false;
    }
    if (type != FILE_TYPE_DISK) {
        // A pipe, a console or a device: no size.
        return true;
    }
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) == 0) {
        errno = EIO;
        return false;
    }
    facts.directory = standard.Directory != FALSE;
    facts.regular = !facts.directory;
    facts.size = facts.regular && standard.EndOfFile.QuadPart > 0
                     ? static_cast<std::uint64_t>(standard.EndOfFile.QuadPart)
                     : 0;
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
