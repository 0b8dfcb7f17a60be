// SPDX-License-Identifier: MIT
#include "platform.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#endif

#include <climits>
#include <thread>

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
            if (poll(&room, 1, -1) >= 0 || errno == EINTR) {
                continue;
            }
        }
        return false;
    }
    return true;
#endif
}

int open_read_only(const char* path) {
#ifdef _WIN32
    return _open(path, _O_RDONLY | _O_BINARY);
#else
    int descriptor = -1;
    do {
        descriptor = open(path, O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
#endif
}

bool file_facts(int descriptor, FileFacts& facts) {
#ifdef _WIN32
    struct _stat64 status{};
    if (_fstat64(descriptor, &status) != 0) {
        return false;
    }
    facts.directory = (status.st_mode & _S_IFMT) == _S_IFDIR;
    facts.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status{};
    if (fstat(descriptor, &status) != 0) {
        return false;
    }
    facts.directory = S_ISDIR(status.st_mode);
    facts.regular = S_ISREG(status.st_mode);
#endif
    facts.size = facts.regular && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return true;
}

std::int64_t read_some(int descriptor, unsigned char* buffer, std::size_t count) {
#ifdef _WIN32
    const auto limited = static_cast<unsigned>(count < INT_MAX ? count : INT_MAX);
    return _read(descriptor, buffer, limited);
#else
    for (;;) {
        const ssize_t got = read(descriptor, buffer, count < SSIZE_MAX ? count : SSIZE_MAX);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
#endif
}

std::size_t read_at(int descriptor, std::uint64_t offset, unsigned char* buffer, std::size_t count) {
    std::size_t got = 0;
#ifdef _WIN32
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    while (got < count) {
        const std::uint64_t at = offset + got;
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
    while (got < count) {
        const ssize_t read_now = pread(descriptor, buffer + got, count - got, static_cast<off_t>(offset + got));
        if (read_now <= 0) {
            if (read_now < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        got += static_cast<std::size_t>(read_now);
    }
#endif
    return got;
}

void close_file(int descriptor) {
#ifdef _WIN32
    _close(descriptor);
#else
    close(descriptor);
#endif
}

std::int64_t file_size_by_name(const char* path) {
#ifdef _WIN32
    const int descriptor = open_read_only(path);
#else
    // Without waiting: opening a FIFO for reading would otherwise wait for a writer.
    int descriptor = -1;
    do {
        descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
#endif
    if (descriptor < 0) {
        return 0;
    }
    std::int64_t size = -1;
    FileFacts facts{};
    if (file_facts(descriptor, facts) && facts.regular) {
        size = static_cast<std::int64_t>(facts.size);
    } else {
#ifdef _WIN32
        size = _lseeki64(descriptor, 0, SEEK_END);
#else
        size = static_cast<std::int64_t>(lseek(descriptor, 0, SEEK_END));
#endif
        if (size < 0) {
            size = -1;
        }
    }
    close_file(descriptor);
    return size;
}

#ifdef _WIN32

// Windows reports a page that can no longer be read (a network share gone, a medium
// removed) as an in-page exception, which only structured exception handling
// catches; the MinGW compilers have none for C++, and leaving a vectored handler by
// a long jump is not supported there. A mapped view would also make Windows refuse
// another program's shortening of the file. So nothing is mapped on Windows and
// every archive is read.
std::size_t mapping_granularity() { return 65536; }

const unsigned char* map_for_reading(int, std::uint64_t, std::size_t) { return nullptr; }

void unmap(const unsigned char*, std::size_t) {}

bool run_until_bus_error(void (*work)(void* context), void* context) {
    work(context);
    return true;
}

#else

std::size_t mapping_granularity() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

const unsigned char* map_for_reading(int descriptor, std::uint64_t offset, std::size_t length) {
    void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        return nullptr;
    }
    posix_madvise(view, length, POSIX_MADV_SEQUENTIAL);
    return static_cast<const unsigned char*>(view);
}

void unmap(const unsigned char* view, std::size_t length) {
    munmap(const_cast<unsigned char*>(view), length);
}

namespace {

// Where a bus error on this thread goes: the run that reads a mapping, or nowhere.
thread_local sigjmp_buf* bus_error_exit = nullptr;

void on_bus_error(int signal_number) {
    if (bus_error_exit != nullptr) {
        siglongjmp(*bus_error_exit, 1);
    }
    // Not ours: end the process as the signal would have, once this handler returns.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

bool install_bus_error_handler() {
    struct sigaction action{};
    action.sa_handler = on_bus_error;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGBUS, &action, nullptr) == 0;
}

}  // namespace

bool run_until_bus_error(void (*work)(void* context), void* context) {
    static const bool installed = install_bus_error_handler();
    static_cast<void>(installed);
    sigjmp_buf exit_point;
    // The signal mask is saved, so the long jump out of the handler unblocks SIGBUS again.
    if (sigsetjmp(exit_point, 1) != 0) {
        bus_error_exit = nullptr;
        return false;
    }
    bus_error_exit = &exit_point;
    work(context);
    bus_error_exit = nullptr;
    return true;
}

#endif

bool standard_error_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

int standard_error_columns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &console) == 0) {
        return 0;
    }
    return console.srWindow.Right - console.srWindow.Left + 1;
#else
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
#endif
}

unsigned usable_processor_count() {
#ifdef _WIN32
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 && process_mask != 0) {
        unsigned count = 0;
        for (; process_mask != 0; process_mask &= process_mask - 1) {
            ++count;
        }
        return count;
    }
#elif defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    const unsigned known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1;
}

#ifdef _WIN32

namespace {

// The system's text for the calling thread's last error, without its line end.
std::string last_error_text() {
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        GetLastError(), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason.empty() ? "unknown error" : reason;
}

FileKind kind_of_attributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return FileKind::symbolic_link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular_file;
}

}  // namespace

std::string list_directory(const std::string& path, std::vector<DirectoryEntry>& entries,
                           DirectoryIdentity& identity) {
    // Directories open only with backup semantics; the volume and file index name one
    // directory however it is reached.
    const HANDLE directory = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        return last_error_text();
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool identified = GetFileInformationByHandle(directory, &information) != 0;
    CloseHandle(directory);
    if (!identified) {
        return last_error_text();
    }
    identity = DirectoryIdentity{information.dwVolumeSerialNumber,
                                 (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA(joined_path(path, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::string() : last_error_text();
    }
    std::string reason;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") {
            entries.push_back(DirectoryEntry{name, kind_of_attributes(found.dwFileAttributes)});
        }
    } while (FindNextFileA(search, &found) != 0);
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        reason = last_error_text();
    }
    FindClose(search);
    return reason;
}

FileKind file_kind(const std::string& path, bool follow_links) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FileKind::missing;
    }
    if (follow_links) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular_file;
    }
    return kind_of_attributes(attributes);
}

std::string joined_path(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '\\' || directory.back() == '/' || directory.back() == ':') {
        return directory + name;
    }
    return directory + '\\' + name;
}

#else

namespace {

FileKind kind_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    if (S_ISREG(mode)) {
        return FileKind::regular_file;
    }
    return S_ISLNK(mode) ? FileKind::symbolic_link : FileKind::other;
}

}  // namespace

std::string list_directory(const std::string& path, std::vector<DirectoryEntry>& entries,
                           DirectoryIdentity& identity) {
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) {
        return std::strerror(errno);
    }
    struct stat opened {};
    if (fstat(dirfd(directory), &opened) != 0) {
        const int error = errno;
        closedir(directory);
        return std::strerror(error);
    }
    identity = DirectoryIdentity{static_cast<std::uint64_t>(opened.st_dev), static_cast<std::uint64_t>(opened.st_ino)};
    std::string reason;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr) {
            if (errno != 0) {
                reason = std::strerror(errno);
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        FileKind kind = FileKind::other;
        switch (entry->d_type) {
        case DT_DIR: kind = FileKind::directory; break;
        case DT_REG: kind = FileKind::regular_file; break;
        case DT_LNK: kind = FileKind::symbolic_link; break;
        // Not every file system says what an entry is; then ask the entry itself.
        case DT_UNKNOWN: kind = file_kind(joined_path(path, name), false); break;
        default: break;
        }
        entries.push_back(DirectoryEntry{name, kind});
    }
    closedir(directory);
    return reason;
}

FileKind file_kind(const std::string& path, bool follow_links) {
    struct stat status {};
    if ((follow_links ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
        return FileKind::missing;
    }
    return kind_of_mode(status.st_mode);
}

std::string joined_path(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + '/' + name;
}

#endif

void set_standard_input_binary() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

bool backslash_separates_folders() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

std::string text_in_utf8(const std::string& text) {
#ifdef _WIN32
    if (text.empty() || text.size() > INT_MAX / 4) {
        return text;
    }
    const int length = static_cast<int>(text.size());
    std::wstring wide(text.size(), L'\0');
    const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), length);
    if (wide_length <= 0) {
        return text;
    }
    std::string utf8(static_cast<std::size_t>(wide_length) * 3, '\0');
    const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(),
                                                static_cast<int>(utf8.size()), nullptr, nullptr);
    if (utf8_length <= 0) {
        return text;
    }
    utf8.resize(static_cast<std::size_t>(utf8_length));
    return utf8;
#else
    return text;
#endif
}
