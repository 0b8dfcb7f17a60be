// SPDX-License-Identifier: MIT
// QaxScan's platform layer on Linux and the other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "scan_platform.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> caught_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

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

std::string list_directory(const std::string& path, std::vector<DirectoryEntry>& entries, FileIdentity& identity,
                           bool& lacked_resources) {
    lacked_resources = false;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) {
        lacked_resources = is_lack_of_resources(errno);
        return std::strerror(errno);
    }
    struct stat opened {};
    if (fstat(dirfd(directory), &opened) != 0) {
        const int error = errno;
        closedir(directory);
        lacked_resources = is_lack_of_resources(error);
        return std::strerror(error);
    }
    identity = identity_of(opened);
    std::string reason;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory);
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
        case DT_UNKNOWN:
            kind = file_kind(joined_path(path, name), false, entry_identity);
            break;
        default:
            break;
        }
        entries.push_back(DirectoryEntry{name, kind, entry_identity});
    }
    closedir(directory);
    return reason;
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

bool same_entry_name(const std::string& a, const std::string& b) { return a == b; }

std::string joined_path(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + '/' + name;
}

// POSIX reads every stream as bytes already.
void set_standard_input_binary() {}

bool backslash_separates_folders() { return false; }

bool system_texts_are_utf8() { return true; }

std::string text_in_utf8(const std::string& text) { return text; }

int open_without_waiting(const char* path) {
    int descriptor = -1;
    do {
        descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool is_lack_of_resources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

std::size_t standard_output_whole_write_size() {
    struct stat output {};
    if (fstat(STDOUT_FILENO, &output) == 0 && (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode))) {
        return PIPE_BUF;
    }
    return 0;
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
