// SPDX-License-Identifier: MIT
// QaxScan's platform layer on Linux and the other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform.h"
#include "scan_platform.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> caught_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Once a stop signal has come, the output gets this long in all to take what is left.
constexpr auto OUTPUT_TIME_AFTER_STOP = std::chrono::milliseconds(250);
// While no stop has come, a write that waits for room looks this often whether one did.
constexpr int STOP_LOOK_INTERVAL_MILLISECONDS = 100;

void note_stop_signal(int signal) {
    int none = 0;
    caught_stop_signal.compare_exchange_strong(none, signal);
    std::signal(signal, SIG_DFL);
}

#ifdef __linux__
// The processors in this process's affinity mask, 0 when it cannot be had.
unsigned processors_in_affinity_mask() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return 0;
}
#else
unsigned processors_in_affinity_mask() { return 0; }
#endif

// Whether standard output can be full, so that a write to it may wait for its reader.
bool output_can_be_full() {
    struct stat output {};
    return isatty(STDOUT_FILENO) != 0 ||
           (fstat(STDOUT_FILENO, &output) == 0 && (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode)));
}

// How long, in milliseconds, a write may still wait for room: -1 when the time a
// stop leaves the output is over. The first call after a stop starts that time.
int milliseconds_left_to_wait() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point stop_met{};
    static bool stop_seen = false;
    if (caught_stop_signal.load() == 0) {
        return STOP_LOOK_INTERVAL_MILLISECONDS;
    }
    const Clock::time_point now = Clock::now();
    if (!stop_seen) {
        stop_seen = true;
        stop_met = now;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(OUTPUT_TIME_AFTER_STOP - (now - stop_met));
    return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), STOP_LOOK_INTERVAL_MILLISECONDS)) : -1;
}

FileKind kind_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    if (S_ISREG(mode)) {
        return FileKind::regular_file;
    }
    return S_ISLNK(mode) ? FileKind::symbolic_link : FileKind::other;
}

FileIdentity identity_of(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// An archive is opened without waiting (a FIFO's writer, a device) and without
// becoming the controlling terminal; a directory only as one.
constexpr int FILE_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// openat, again when a signal broke it off.
int open_retrying(int directory, const char* name, int flags) {
    int descriptor = -1;
    do {
        descriptor = openat(directory, name, flags);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Opens the directory `path`, links followed, whatever its length: a path the
// system does not take whole is opened a stretch of folders at a time.
int open_directory_path(const std::string& path) {
    if (path.size() < PATH_MAX) {
        return open_retrying(AT_FDCWD, path.c_str(), DIRECTORY_FLAGS);
    }
    int reached = AT_FDCWD;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.size();
        if (end - start >= PATH_MAX) {
            // A stretch ends before a slash within reach; a name is never that long.
            end = path.rfind('/', start + PATH_MAX - 1);
            if (end == std::string::npos || end < start) {
                end = start + PATH_MAX;
            }
        }
        // A leading slash is the stretch that reaches the root.
        const std::string stretch = path.substr(start, std::max<std::size_t>(end - start, 1));
        const int next = open_retrying(reached, stretch.c_str(), DIRECTORY_FLAGS);
        const int error = errno;
        if (reached != AT_FDCWD) {
            close(reached);
        }
        errno = error;
        if (next < 0 || end >= path.size()) {
            return next;
        }
        reached = next;
        start = std::max(end, start + 1);
        while (start < path.size() && path[start] == '/') {
            ++start;
        }
        if (start == path.size()) {
            return reached;
        }
    }
}

}  // namespace

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) != 0; }

int standard_error_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

unsigned usable_processor_count() {
    const unsigned allowed = processors_in_affinity_mask();
    if (allowed > 0) {
        return allowed;
    }
    const unsigned known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1;
}

std::string open_directory(const OpenDirectory* parent, const std::string& path, std::size_t name_start,
                           OpenDirectory& opened, bool& lacked_resources) {
    opened = OpenDirectory{};
    const int descriptor = parent != nullptr ? open_retrying(parent->descriptor, path.c_str() + name_start,
                                                             DIRECTORY_FLAGS | O_NOFOLLOW)
                                             : open_directory_path(path);
    if (descriptor < 0) {
        lacked_resources = is_lack_of_resources(errno);
        return std::strerror(errno);
    }
    lacked_resources = false;
    opened = OpenDirectory{true, descriptor};
    return {};
}

bool open_parent_directory(const OpenDirectory& child, FileIdentity identity, OpenDirectory& parent) {
    parent = OpenDirectory{};
    const int descriptor = open_retrying(child.descriptor, "..", DIRECTORY_FLAGS);
    struct stat status {};
    if (descriptor < 0) {
        return false;
    }
    if (fstat(descriptor, &status) != 0 || identity_of(status) != identity) {
        close(descriptor);
        return false;
    }
    parent = OpenDirectory{true, descriptor};
    return true;
}

void close_directory(OpenDirectory& directory) {
    if (directory.open) {
        close(directory.descriptor);
    }
    directory = OpenDirectory{};
}

std::string list_directory(OpenDirectory& directory, const std::string&, std::vector<DirectoryEntry>& entries,
                           std::size_t most_entries, FileIdentity& identity, bool& lacked_resources) {
    lacked_resources = false;
    // The directory stays open for the names in it: it is read through a copy of its
    // descriptor, the stream's to close.
    int reading = fcntl(directory.descriptor, F_DUPFD_CLOEXEC, 0);
    if (reading < 0) {
        if (!is_lack_of_resources(errno)) {
            return std::strerror(errno);
        }
        reading = directory.descriptor;
        directory = OpenDirectory{};
    }
    DIR* stream = fdopendir(reading);
    if (stream == nullptr) {
        const int error = errno;
        close(reading);
        lacked_resources = is_lack_of_resources(error);
        return std::strerror(error);
    }
    struct stat opened {};
    if (fstat(reading, &opened) != 0) {
        const int error = errno;
        closedir(stream);
        lacked_resources = is_lack_of_resources(error);
        return std::strerror(error);
    }
    identity = identity_of(opened);
    std::string reason;
    while (entries.size() < most_entries) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) {
                lacked_resources = is_lack_of_resources(errno);
                reason = std::strerror(errno);
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        FileKind kind = FileKind::other;
        // A file's entry holds its inode, on the directory's device; a directory that
        // is a mount point is told by its own look when it is listed.
        FileIdentity entry_identity{identity.volume, static_cast<std::uint64_t>(entry->d_ino)};
        switch (entry->d_type) {
        case DT_DIR:
            kind = FileKind::directory;
            break;
        case DT_REG:
            kind = FileKind::regular_file;
            break;
        case DT_LNK:
            kind = FileKind::symbolic_link;
            break;
        // Not every file system says what an entry is; then ask the entry itself.
        case DT_UNKNOWN: {
            struct stat status {};
            if (fstatat(reading, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                kind = kind_of_mode(status.st_mode);
                entry_identity = identity_of(status);
            } else {
                kind = FileKind::missing;
                entry_identity = FileIdentity{};
            }
            break;
        }
        default:
            break;
        }
        entries.push_back(DirectoryEntry{name, kind, entry_identity});
    }
    closedir(stream);
    return reason;
}

FileKind entry_kind(const OpenDirectory& directory, const std::string& path, std::size_t name_start,
                    FileIdentity& identity) {
    struct stat status {};
    if (fstatat(directory.descriptor, path.c_str() + name_start, &status, 0) != 0) {
        identity = FileIdentity{};
        return FileKind::missing;
    }
    identity = identity_of(status);
    return kind_of_mode(status.st_mode);
}

int open_entry_without_waiting(const OpenDirectory& directory, const std::string& path, std::size_t name_start) {
    return open_retrying(directory.descriptor, path.c_str() + name_start, FILE_FLAGS);
}

FileKind file_kind(const std::string& path, bool follow_links, FileIdentity& identity) {
    struct stat status {};
    if ((follow_links ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
        identity = FileIdentity{};
        return FileKind::missing;
    }
    identity = identity_of(status);
    return kind_of_mode(status.st_mode);
}

bool nothing_is_at(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// POSIX reads every stream as bytes already.
void set_standard_input_binary() {}

std::FILE* open_stream_for_reading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

// The shell has expanded every pattern already.
void add_path_argument(const std::string& argument, std::vector<std::string>& paths) { paths.push_back(argument); }

int open_without_waiting(const char* path) { return open_retrying(AT_FDCWD, path, FILE_FLAGS); }

std::string open_failure_reason(int error) { return std::strerror(error); }

bool is_lack_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

std::size_t standard_output_whole_write_size() {
    struct stat output {};
    if (fstat(STDOUT_FILENO, &output) == 0 && (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode))) {
        return PIPE_BUF;
    }
    return 0;
}

OutputWrite write_output_until_stopped(const char* bytes, std::size_t count) {
    static const bool can_be_full = output_can_be_full();
    if (!can_be_full) {
        return write_standard_output(bytes, count) ? OutputWrite::whole : OutputWrite::refused;
    }
    while (count > 0) {
        const int wait = milliseconds_left_to_wait();
        pollfd room{STDOUT_FILENO, POLLOUT, 0};
        const int ready = poll(&room, 1, std::max(wait, 0));
        if (ready < 0 && errno != EINTR) {
            return OutputWrite::refused;
        }
        if (ready <= 0) {
            if (wait < 0) {
                return OutputWrite::stopped;
            }
            continue;
        }
        // Room, or an error the write reports (a pipe without reader ends the run by SIGPIPE).
        const ssize_t put = write(STDOUT_FILENO, bytes, std::min<std::size_t>(count, PIPE_BUF));
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
        } else if (put == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return OutputWrite::refused;
        }
    }
    return OutputWrite::whole;
}

void catch_stop_signals() {
    for (const int signal : STOP_SIGNALS) {
        struct sigaction action {};
        // A signal the parent set to be ignored (nohup, a background job of a script)
        // stays ignored.
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) {
            continue;
        }
        action = {};
        action.sa_handler = note_stop_signal;
        // Reads and writes under way go on: the run stops between archives.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int stop_signal() { return caught_stop_signal.load(); }

void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}
