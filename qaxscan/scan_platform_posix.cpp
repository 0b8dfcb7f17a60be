// SPDX-License-Identifier: MIT
// QaxScan's platform layer on Linux and the other POSIX systems.
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

#include "scan_platform.h"

namespace {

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

// POSIX reads every stream as bytes already.
void set_standard_input_binary() {}

bool backslash_separates_folders() { return false; }

std::string text_in_utf8(const std::string& text) { return text; }
