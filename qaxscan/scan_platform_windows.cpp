// SPDX-License-Identifier: MIT
// QaxScan's platform layer on Windows, through the system's wide calls: paths are
// UTF-8 here and UTF-16 there (platform_windows_text.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform.h"
#include "platform_windows_text.h"
#include "scan_platform.h"

namespace {

// The system's text for the calling thread's last error, as system_error_text gives it.
std::string last_error_text() {
    const std::string reason = system_error_text(GetLastError());
    return reason.empty() ? "unknown error" : reason;
}

bool last_error_is_lack_of_resources() {
    const DWORD error = GetLastError();
    return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

// The first stop signal caught; Windows delivers them on a thread of its own.
std::atomic<int> caught_stop_signal{0};

void note_stop_signal(int signal) {
    int none = 0;
    caught_stop_signal.compare_exchange_strong(none, signal);
    std::signal(signal, SIG_DFL);
}

FileKind kind_of_attributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return FileKind::symbolic_link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular_file;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& information) {
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// `name` in UTF-16, in upper case: Windows tells names apart in no letter case.
std::wstring folded_name(std::string_view name) {
    std::wstring wide = wide_text(name);
    if (!wide.empty()) {
        CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    }
    return wide;
}

// Whether `name` matches `pattern` (both folded): "*" any run of characters, "?" one
// character (a surrogate pair is one), anything else itself.
bool matches_pattern(std::wstring_view pattern, std::wstring_view name) {
    const auto width = [&](std::size_t at) -> std::size_t {
        return at + 1 < name.size() && IS_HIGH_SURROGATE(name[at]) && IS_LOW_SURROGATE(name[at + 1]) ? 2 : 1;
    };
    std::size_t at_pattern = 0;
    std::size_t at_name = 0;
    std::size_t after_star = std::wstring_view::npos;
    std::size_t star_took = 0;
    while (at_name < name.size()) {
        if (at_pattern < pattern.size() && pattern[at_pattern] == L'*') {
            after_star = ++at_pattern;
            star_took = at_name;
        } else if (at_pattern < pattern.size() && pattern[at_pattern] == L'?') {
            ++at_pattern;
            at_name += width(at_name);
        } else if (at_pattern < pattern.size() && pattern[at_pattern] == name[at_name]) {
            ++at_pattern;
            ++at_name;
        } else if (after_star != std::wstring_view::npos) {
            // The last star takes one more character, and the rest is tried again.
            star_took += width(star_took);
            at_name = star_took;
            at_pattern = after_star;
        } else {
            return false;
        }
    }
    while (at_pattern < pattern.size() && pattern[at_pattern] == L'*') {
        ++at_pattern;
    }
    return at_pattern == pattern.size();
}

// Appends to `found` every path that `done` (the path matched so far, empty or ending
// in a separator or a drive's colon) followed by what matches `rest` makes.
void expand_pattern(const std::string& done, std::string_view rest, std::vector<std::string>& found) {
    std::size_t start = 0;
    while (start < rest.size() && is_separator(rest[start])) {
        ++start;
    }
    const std::string path = done + std::string(rest.substr(0, start));
    if (start == rest.size()) {
        if (GetFileAttributesW(wide_text(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
            found.push_back(path);
        }
        return;
    }
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) {
        ++end;
    }
    const std::string_view component = rest.substr(start, end - start);
    const std::string_view after = rest.substr(end);
    if (component.find_first_of("*?") == std::string_view::npos) {
        expand_pattern(path + std::string(component), after, found);
        return;
    }
    // Only a folder can have more of the path below it.
    const bool folders_only = !after.empty();
    const std::wstring pattern = folded_name(component);
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(wide_text(path + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = utf8_text(entry.cFileName);
        if (name == "." || name == ".." || (name.front() == '.' && component.front() != '.') ||
            (folders_only && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
            continue;
        }
        if (matches_pattern(pattern, folded_name(name))) {
            expand_pattern(path + name, after, found);
        }
    } while (FindNextFileW(search, &entry) != 0);
    FindClose(search);
}

}  // namespace

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

int standard_error_columns() {
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &console) == 0) {
        return 0;
    }
    return console.srWindow.Right - console.srWindow.Left + 1;
}

unsigned usable_processor_count() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 && process_mask != 0) {
        unsigned count = 0;
        for (; process_mask != 0; process_mask &= process_mask - 1) {
            ++count;
        }
        return count;
    }
    const unsigned known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1;
}

// Windows reaches every name by its whole path, so an open directory holds nothing
// and the walk's paths are bounded by the system's longest.
std::string open_directory(const OpenDirectory*, const std::string&, std::size_t, OpenDirectory& opened,
                           bool& lacked_resources) {
    lacked_resources = false;
    opened = OpenDirectory{true, -1};
    return {};
}

bool open_parent_directory(const OpenDirectory&, FileIdentity, OpenDirectory& parent) {
    parent = OpenDirectory{true, -1};
    return true;
}

void close_directory(OpenDirectory& directory) { directory = OpenDirectory{}; }

FileKind entry_kind(const OpenDirectory&, const std::string& path, std::size_t, FileIdentity& identity) {
    return file_kind(path, true, identity);
}

int open_entry_without_waiting(const OpenDirectory&, const std::string& path, std::size_t) {
    return open_without_waiting(path.c_str());
}

std::string list_directory(OpenDirectory&, const std::string& path, std::vector<DirectoryEntry>& entries,
                           std::size_t most_entries, FileIdentity& identity, bool& lacked_resources) {
    lacked_resources = false;
    // Directories open only with backup semantics; the volume and file index name one
    // directory however it is reached, and its entries come with the file IDs of theirs.
    const HANDLE directory = CreateFileW(wide_text(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        lacked_resources = last_error_is_lack_of_resources();
        return last_error_text();
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(directory, &information) == 0) {
        lacked_resources = last_error_is_lack_of_resources();
        const std::string reason = last_error_text();
        CloseHandle(directory);
        return reason;
    }
    identity = identity_of(information);
    std::string reason;
    alignas(std::uint64_t) unsigned char block[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    while (entries.size() < most_entries &&
           GetFileInformationByHandleEx(directory, request, block, sizeof block) != 0) {
        request = FileIdBothDirectoryInfo;
        for (const unsigned char* at = block; entries.size() < most_entries;) {
            const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::string name = utf8_text(
                std::wstring_view(found->FileName, found->FileNameLength / sizeof(WCHAR)));
            if (name != "." && name != "..") {
                entries.push_back(
                    DirectoryEntry{name, kind_of_attributes(found->FileAttributes),
                                   FileIdentity{identity.volume, static_cast<std::uint64_t>(found->FileId.QuadPart)}});
            }
            if (found->NextEntryOffset == 0) {
                break;
            }
            at += found->NextEntryOffset;
        }
    }
    if (entries.size() < most_entries && GetLastError() != ERROR_NO_MORE_FILES &&
        GetLastError() != ERROR_FILE_NOT_FOUND) {
        lacked_resources = last_error_is_lack_of_resources();
        reason = last_error_text();
    }
    CloseHandle(directory);
    return reason;
}

FileKind file_kind(const std::string& path, bool follow_links, FileIdentity& identity) {
    identity = FileIdentity{};
    const std::wstring wide_path = wide_text(path);
    const DWORD attributes = GetFileAttributesW(wide_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FileKind::missing;
    }
    const HANDLE file = CreateFileW(
        wide_path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(file, &information) != 0) {
            identity = identity_of(information);
        }
        CloseHandle(file);
    }
    if (follow_links) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular_file;
    }
    return kind_of_attributes(attributes);
}

// NTFS and FAT keep the case of a name but find it in any case, in every script.
bool same_entry_name(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    const std::wstring wide_a = wide_text(a);
    const std::wstring wide_b = wide_text(b);
    return !wide_a.empty() && !wide_b.empty() && wide_a.size() <= INT_MAX && wide_b.size() <= INT_MAX &&
           CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

std::string joined_path(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '\\' || directory.back() == '/' || directory.back() == ':') {
        return directory + name;
    }
    return directory + '\\' + name;
}

void set_standard_input_binary() { _setmode(_fileno(stdin), _O_BINARY); }

std::FILE* open_stream_for_reading(const std::string& path) { return _wfopen(wide_text(path).c_str(), L"rb"); }

// cmd.exe and PowerShell pass "*" and "?" on to the program as they were typed.
void add_path_argument(const std::string& argument, std::vector<std::string>& paths) {
    // The prefix of a path past the length limit ("\\?\") and a drive's letter and
    // colon are no pattern: the pattern goes on from them.
    std::size_t prefix = argument.starts_with("\\\\?\\") ? 4 : 0;
    if (argument.size() >= prefix + 2 && argument[prefix + 1] == ':' && !is_separator(argument[prefix])) {
        prefix += 2;
    }
    std::vector<std::string> found;
    if (argument.find_first_of("*?", prefix) != std::string::npos) {
        expand_pattern(argument.substr(0, prefix), std::string_view(argument).substr(prefix), found);
    }
    if (found.empty()) {
        paths.push_back(argument);
        return;
    }
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
}

// Windows has no FIFO or device that an archive path could name and that would
// make opening wait.
int open_without_waiting(const char* path) { return _wopen(wide_text(path).c_str(), _O_RDONLY | _O_BINARY); }

// _open leaves the error of the system call that failed as the thread's last error.
std::string open_failure_reason(int) { return last_error_text(); }

bool is_lack_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// A pipe on Windows has no size below which a write is given whole.
std::size_t standard_output_whole_write_size() { return 0; }

// A write to a full pipe cannot be waited for apart from the write itself, and a
// stop comes on a thread of its own: the write goes as the other programs' do.
OutputWrite write_output_until_stopped(const char* bytes, std::size_t count) {
    return write_standard_output(bytes, count) ? OutputWrite::whole : OutputWrite::refused;
}

void catch_stop_signals() {
    std::signal(SIGINT, note_stop_signal);
    std::signal(SIGTERM, note_stop_signal);
}

int stop_signal() { return caught_stop_signal.load(); }

void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}
