// SPDX-License-Identifier: MIT
// QaxScan's platform layer on Windows, through the system's wide calls: paths are
// UTF-8 here and UTF-16 there (platform_windows_text.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The longest path the system's calls take as it is (MAX_PATH, less the room a
// directory's path keeps for a name): a longer one must take the "\\?\" form.
constexpr std::size_t LONGEST_PLAIN_PATH = MAX_PATH - 12;
// The most characters of a path opened at once from an open directory: short
// enough for every system a path goes through (under Wine the host's PATH_MAX of
// bytes), long enough that a deep path takes few opens.
constexpr std::size_t STRETCH_OPENED_AT_MOST = 1024;

// `path` whole, as the system makes it of a relative one: from the root of its drive
// or share, "." and ".." taken out, each "/" a "\"; `path` itself where that fails.
std::wstring full_path(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) {
        return path;
    }
    full.resize(written);
    return full;
}

// The whole path `full` in the "\\?\" form, which the system takes at any length
// as it is written.
std::wstring long_form(const std::wstring& full) {
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
        return full;
    }
    return full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// `path` as the system's wide calls take it: as it is where it is short enough,
// else whole in the "\\?\" form.
std::wstring system_path(const std::string& path) {
    std::wstring wide = wide_text(path);
    const std::wstring full = full_path(wide);
    return full.size() < LONGEST_PLAIN_PATH ? wide : long_form(full);
}

// Sets errno for the thread's last error as the C library's open would, so far as
// the callers tell errors apart: a lack of descriptors or memory, a missing name.
void set_errno_from_last_error() {
    switch (GetLastError()) {
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    default:
        errno = EACCES;
        break;
    }
}

// Opens `name` (one name, or several with "\\" between) in the open directory
// `folder`, as CreateFileW opens a whole path, with `access` and NtCreateFile's
// `options`; INVALID_HANDLE_VALUE, with the system's error as the thread's last
// error, where it cannot be opened. Windows has no other call that opens a name in
// a directory, so that no path is too long to reach.
HANDLE open_in_directory(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG options) {
    const std::size_t bytes = name.size() * sizeof(wchar_t);
    if (bytes > 0xFFFE) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING object_name{static_cast<USHORT>(bytes), static_cast<USHORT>(bytes),
                               const_cast<wchar_t*>(name.data())};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                         options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return opened;
}

// What a directory is opened with: its names listed, its own attributes read.
constexpr ACCESS_MASK DIRECTORY_ACCESS = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;

// Opens the directory `path` whatever its length, a link at its end followed where
// `follow_link`: a path the system does not take whole is opened a stretch of
// folders at a time, each in the one before; INVALID_HANDLE_VALUE with the thread's
// last error where it cannot be.
HANDLE open_directory_path(const std::string& path, bool follow_link) {
    const std::wstring wide = wide_text(path);
    const std::wstring full = full_path(wide);
    const auto open_whole = [follow_link](const std::wstring& whole, bool to_the_end) {
        // Directories open only with backup semantics.
        return CreateFileW(whole.c_str(), DIRECTORY_ACCESS, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | (to_the_end && !follow_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                           nullptr);
    };
    if (full.size() < LONGEST_PLAIN_PATH) {
        return open_whole(wide, true);
    }
    std::size_t end = full.rfind(L'\\', STRETCH_OPENED_AT_MOST);
    // A first stretch no longer than a root ("C:", "\\?\C:") would name another place.
    constexpr std::size_t LONGEST_ROOT = 8;
    if (full.size() <= STRETCH_OPENED_AT_MOST || end == std::wstring::npos || end <= LONGEST_ROOT) {
        return open_whole(long_form(full), true);
    }
    HANDLE reached = open_whole(end < LONGEST_PLAIN_PATH ? full.substr(0, end) : long_form(full.substr(0, end)), false);
    while (reached != INVALID_HANDLE_VALUE && end < full.size()) {
        const std::size_t start = end + 1;
        end = full.size() - start <= STRETCH_OPENED_AT_MOST ? full.size()
                                                            : full.rfind(L'\\', start + STRETCH_OPENED_AT_MOST);
        if (end == std::wstring::npos || end < start) {
            // A name is never that long, but where it is, it is opened whole.
            end = std::min(full.find(L'\\', start), full.size());
        }
        const bool last = end == full.size();
        const HANDLE next = open_in_directory(
            reached, std::wstring_view(full).substr(start, end - start), DIRECTORY_ACCESS,
            FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT | (last && !follow_link ? FILE_OPEN_REPARSE_POINT : 0));
        const DWORD error = GetLastError();
        CloseHandle(reached);
        SetLastError(error);
        reached = next;
    }
    return reached;
}

// The attributes of the open `file` and, where the system gives it, its identity
// (unknown where it does not: Wine gives no more than the attributes of a file past
// the host's longest path); false where not even the attributes can be had.
bool attributes_of(HANDLE file, DWORD& attributes, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) != 0) {
        attributes = information.dwFileAttributes;
        identity = identity_of(information);
        return true;
    }
    identity = FileIdentity{};
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) == 0) {
        return false;
    }
    attributes = basic.FileAttributes;
    return true;
}

// Whether the system's calls take `path` whole: then a name is reached by its whole
// path, as every other program reaches it (the system drops a trailing dot of a name
// there, for one); past that, from its open folder.
bool reached_whole(const std::string& path) { return full_path(wide_text(path)).size() < LONGEST_PLAIN_PATH; }

// The C library's descriptor for `handle`, which closes the handle with it; -1 with
// errno set, the handle closed, where none can be had.
int descriptor_of(HANDLE handle) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
    }
    return descriptor;
}

// The handle the open `directory` holds.
HANDLE handle_of(const OpenDirectory& directory) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(directory.descriptor));
}

// The name that starts at `name_start` in `path`, in UTF-16.
std::wstring wide_name(const std::string& path, std::size_t name_start) {
    return wide_text(std::string_view(path).substr(name_start));
}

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

// An open directory holds its handle as a descriptor of the C library, and names in
// it whose whole paths are too long for the system are opened from it, so that no
// path is too long to reach.
std::string open_directory(const OpenDirectory* parent, const std::string& path, std::size_t name_start,
                           OpenDirectory& opened, bool& lacked_resources) {
    opened = OpenDirectory{};
    const HANDLE handle = parent != nullptr && parent->open && !reached_whole(path)
                              ? open_in_directory(
                                    handle_of(*parent), wide_name(path, name_start), DIRECTORY_ACCESS,
                                    FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT | FILE_OPEN_REPARSE_POINT)
                              : open_directory_path(path, parent == nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        lacked_resources = last_error_is_lack_of_resources();
        return last_error_text();
    }
    const int descriptor = descriptor_of(handle);
    if (descriptor < 0) {
        lacked_resources = true;
        return std::strerror(errno);
    }
    lacked_resources = false;
    opened = OpenDirectory{true, descriptor};
    return {};
}

// The system opens no ".." in a directory: the walk holds a level again by its names.
bool open_parent_directory(const OpenDirectory&, FileIdentity, OpenDirectory& parent) {
    parent = OpenDirectory{};
    return false;
}

void close_directory(OpenDirectory& directory) {
    if (directory.open) {
        _close(directory.descriptor);
    }
    directory = OpenDirectory{};
}

FileKind entry_kind(const OpenDirectory& directory, const std::string& path, std::size_t name_start,
                    FileIdentity& identity) {
    if (!directory.open || reached_whole(path)) {
        return file_kind(path, true, identity);
    }
    const HANDLE file = open_in_directory(handle_of(directory), wide_name(path, name_start), FILE_READ_ATTRIBUTES,
                                          FILE_OPEN_FOR_BACKUP_INTENT);
    DWORD attributes = 0;
    const bool known = file != INVALID_HANDLE_VALUE && attributes_of(file, attributes, identity);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!known) {
        // What the path itself gives, a link's own attributes where it leads nowhere.
        return file_kind(path, true, identity);
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular_file;
}

int open_entry_without_waiting(const OpenDirectory& directory, const std::string& path, std::size_t name_start) {
    if (!directory.open || reached_whole(path)) {
        return open_without_waiting(path.c_str());
    }
    const HANDLE file = open_in_directory(handle_of(directory), wide_name(path, name_start), GENERIC_READ,
                                          FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return -1;
    }
    return descriptor_of(file);
}

std::string list_directory(OpenDirectory& held, const std::string& path, std::vector<DirectoryEntry>& entries,
                           std::size_t most_entries, FileIdentity& identity, bool& lacked_resources) {
    lacked_resources = false;
    // Read through the directory's own handle, or one opened for the reading alone.
    // The volume and file index name one directory however it is reached, and its
    // entries come with the file IDs of theirs, known where the directory's is.
    const HANDLE directory = held.open ? handle_of(held) : open_directory_path(path, true);
    if (directory == INVALID_HANDLE_VALUE) {
        lacked_resources = last_error_is_lack_of_resources();
        return last_error_text();
    }
    const auto let_go = [&] {
        if (!held.open) {
            CloseHandle(directory);
        }
    };
    DWORD attributes = 0;
    if (!attributes_of(directory, attributes, identity)) {
        lacked_resources = last_error_is_lack_of_resources();
        const std::string reason = last_error_text();
        let_go();
        return reason;
    }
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
                entries.push_back(DirectoryEntry{
                    name, kind_of_attributes(found->FileAttributes),
                    identity.known() ? FileIdentity{identity.volume, static_cast<std::uint64_t>(found->FileId.QuadPart)}
                                     : FileIdentity{}});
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
    let_go();
    return reason;
}

FileKind file_kind(const std::string& path, bool follow_links, FileIdentity& identity) {
    identity = FileIdentity{};
    const std::wstring wide_path = system_path(path);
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

bool nothing_is_at(const std::string& path) {
    if (GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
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

std::FILE* open_stream_for_reading(const std::string& path) { return _wfopen(system_path(path).c_str(), L"rb"); }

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
int open_without_waiting(const char* path) { return _wopen(system_path(path).c_str(), _O_RDONLY | _O_BINARY); }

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
