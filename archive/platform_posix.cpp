// SPDX-License-Identifier: MIT
// The platform layer on Linux and the other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>

#include "platform.h"

namespace {

int open_retrying(const char* path, int flags) {
    int descriptor = -1;
    do {
        descriptor = open(path, flags | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

}  // namespace

// The arguments arrive as the bytes the caller passed, UTF-8 in every UTF-8 locale.
void take_arguments_in_utf8(int&, char**&) {}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

void let_file_size_limit_fail_writes() { std::signal(SIGXFSZ, SIG_IGN); }

bool write_standard_output(const char* bytes, std::size_t count) {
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
}

int open_read_only(const char* path) { return open_retrying(path, O_RDONLY); }

bool file_facts(int descriptor, FileFacts& facts) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return false;
    }
    facts.directory = S_ISDIR(status.st_mode);
    facts.regular = S_ISREG(status.st_mode);
    facts.size = facts.regular && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    return true;
}

std::int64_t read_some(int descriptor, unsigned char* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = read(descriptor, buffer, count < SSIZE_MAX ? count : SSIZE_MAX);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

std::size_t read_at(int descriptor, std::uint64_t offset, unsigned char* buffer, std::size_t count) {
    std::size_t got = 0;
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
    return got;
}

bool seek_to(int descriptor, std::uint64_t offset) {
    return lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void close_file(int descriptor) { close(descriptor); }

std::int64_t file_size_by_name(const char* path) {
    // Without waiting: opening a FIFO for reading would otherwise wait for a writer.
    const int descriptor = open_retrying(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        return 0;
    }
    std::int64_t size = -1;
    FileFacts facts{};
    if (file_facts(descriptor, facts) && facts.regular) {
        size = static_cast<std::int64_t>(facts.size);
    } else {
        size = static_cast<std::int64_t>(lseek(descriptor, 0, SEEK_END));
        if (size < 0) {
            size = -1;
        }
    }
    close_file(descriptor);
    return size;
}

std::size_t mapping_granularity() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

namespace {

// Linux's page cache holds a large file in folios of 2 MiB where it can.
constexpr std::size_t LARGE_FOLIO_SIZE = 2 * 1024 * 1024;

std::uintptr_t whole_pages(std::uintptr_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

std::size_t large_folio_size() { return LARGE_FOLIO_SIZE; }

const unsigned char* map_for_reading(int descriptor, std::uint64_t offset, std::size_t length) {
    if (length < LARGE_FOLIO_SIZE) {
        void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, static_cast<off_t>(offset));
        if (view == MAP_FAILED) {
            return nullptr;
        }
        posix_madvise(view, length, POSIX_MADV_SEQUENTIAL);
        return static_cast<const unsigned char*>(view);
    }
    // The kernel maps a large folio with one entry only where the view's address and
    // the file offset lie equally far from a multiple of its size; elsewhere it maps
    // it page by page, with twice the faults and far more TLB misses. So address space
    // one folio longer than the view is reserved and the view placed inside it.
    const std::uintptr_t reserved = length + LARGE_FOLIO_SIZE;
    void* space = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED) {
        return nullptr;
    }
    const auto space_at = reinterpret_cast<std::uintptr_t>(space);
    const std::uintptr_t phase = static_cast<std::uintptr_t>(offset % LARGE_FOLIO_SIZE);
    const std::uintptr_t view_at = space_at +
                                   (phase - space_at % LARGE_FOLIO_SIZE + LARGE_FOLIO_SIZE) % LARGE_FOLIO_SIZE;
    void* view = mmap(reinterpret_cast<void*>(view_at), length, PROT_READ, MAP_SHARED | MAP_FIXED, descriptor,
                      static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        munmap(space, reserved);
        return nullptr;
    }
    const std::uintptr_t view_end = view_at + whole_pages(length);
    if (view_at > space_at) {
        munmap(space, view_at - space_at);
    }
    if (space_at + reserved > view_end) {
        munmap(reinterpret_cast<void*>(view_end), space_at + reserved - view_end);
    }
    posix_madvise(view, length, POSIX_MADV_SEQUENTIAL);
    return static_cast<const unsigned char*>(view);
}

bool remap_for_reading(const unsigned char* view, std::size_t view_length, int descriptor, std::uint64_t offset,
                       std::size_t length) {
    void* place = const_cast<unsigned char*>(view);
    if (mmap(place, length, PROT_READ, MAP_SHARED | MAP_FIXED, descriptor, static_cast<off_t>(offset)) == MAP_FAILED) {
        munmap(place, view_length);
        return false;
    }
    const std::uintptr_t kept = whole_pages(length);
    if (view_length > kept) {
        munmap(static_cast<unsigned char*>(place) + kept, view_length - kept);
    }
    posix_madvise(place, length, POSIX_MADV_SEQUENTIAL);
    return true;
}

void give_back_mapped_pages(const unsigned char* view, std::size_t length) {
    // A shared mapping of a file only drops its page-table entries here; the page
    // cache keeps the pages.
    madvise(const_cast<unsigned char*>(view), length, MADV_DONTNEED);
}

void unmap(const unsigned char* view, std::size_t length) { munmap(const_cast<unsigned char*>(view), length); }

std::uint64_t page_faults_so_far() {
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<std::uint64_t>(usage.ru_minflt) : 0;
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
    struct sigaction action {};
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
