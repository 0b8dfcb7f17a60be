// SPDX-License-Identifier: MIT
#include "program_in_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "archive_builder.h"

// The linker's bounds of the coverage counters that -fsanitize=fuzzer puts into
// every instrumented function; weak, so a build without them still links.
extern "C" unsigned char __start___sancov_cntrs[] __attribute__((weak));
extern "C" unsigned char __stop___sancov_cntrs[] __attribute__((weak));

// Every run keeps a few strings; with AddressSanitizer's default quarantine of
// freed memory the fuzzing process would grow by hundreds of megabytes, and every
// fork copies the page tables of all of it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace {

// A run that takes longer than this is a hang: no input of a fuzz run is big
// enough to keep either program busy for more than a fraction of a second.
constexpr unsigned CHILD_TIME_LIMIT_SECONDS = 20;

// Set up once per fuzzing process: the working directory with its file names and
// the shared page through which each child hands back its coverage counters.
struct Workspace {
    std::filesystem::path directory;
    std::string archive_path;  // INPUT.QAX
    std::string argument;      // INPUT, completed by the program
    std::string out_path;
    std::string err_path;
    unsigned char* counters = nullptr;         // this process's own coverage counters
    unsigned char* shared_counters = nullptr;  // the same number of bytes, shared with the child
    std::size_t counter_count = 0;
};

// Built at the first run; a namespace-level object, so that its destructor runs only
// after the exit handler that removes the directory.
Workspace space;
bool space_ready = false;

void remove_workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(space.directory, ignored);
}

void set_up_workspace() {
    if (space_ready) {
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "qax-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    space.directory = pattern;
    space.archive_path = (space.directory / "INPUT.QAX").string();
    space.argument = (space.directory / "INPUT").string();
    space.out_path = (space.directory / "stdout").string();
    space.err_path = (space.directory / "stderr").string();
    unsigned char* const counters_begin = __start___sancov_cntrs;
    unsigned char* const counters_end = __stop___sancov_cntrs;
    if (counters_begin != nullptr && counters_end > counters_begin) {
        space.counters = counters_begin;
        space.counter_count = static_cast<std::size_t>(counters_end - counters_begin);
        void* shared = mmap(nullptr, space.counter_count, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            std::perror("mmap");
            std::abort();
        }
        space.shared_counters = static_cast<unsigned char*>(shared);
    }
    std::atexit(remove_workspace);
    space_ready = true;
}

void write_whole_file(const std::string& path, const unsigned char* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

void redirect(int target, const std::string& path, int flags) {
    const int descriptor = open(path.c_str(), flags, 0600);
    if (descriptor < 0 || dup2(descriptor, target) < 0) {
        _exit(125);
    }
    close(descriptor);
}

// Runs first when the program in the child calls exit: writes out what the program
// left buffered, as exit would, hands the coverage counters to the parent and ends
// the child with the program's status before the fuzzer's own exit handler (which
// would take a target's exit for a fault) can run.
void end_child(int status, void*) {
    std::fflush(nullptr);
    if (space.shared_counters != nullptr) {
        std::memcpy(space.shared_counters, space.counters, space.counter_count);
    }
    _exit(status);
}

[[noreturn]] void run_child(ProgramEntry entry) {
    redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    redirect(STDOUT_FILENO, space.out_path, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(STDERR_FILENO, space.err_path, O_WRONLY | O_CREAT | O_TRUNC);
    signal(SIGALRM, SIG_DFL);
    alarm(CHILD_TIME_LIMIT_SECONDS);
    on_exit(end_child, nullptr);
    std::string program = "program";
    char* argv[] = {program.data(), space.argument.data(), nullptr};
    entry(2, argv);
    // An entry that returns instead of ending the process is a fault of its own.
    std::fputs("the program's entry returned\n", stderr);
    std::fflush(nullptr);
    _exit(126);
}

}  // namespace

ChildRun run_program_in_child(ProgramEntry entry, const unsigned char* data, std::size_t size) {
    set_up_workspace();
    write_whole_file(space.archive_path, data, size);
    if (space.shared_counters != nullptr) {
        std::memset(space.shared_counters, 0, space.counter_count);
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::abort();
    }
    if (child == 0) {
        run_child(entry);
    }
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("waitpid");
            std::abort();
        }
    }
    if (space.shared_counters != nullptr) {
        for (std::size_t i = 0; i < space.counter_count; ++i) {
            if (space.shared_counters[i] > space.counters[i]) {
                space.counters[i] = space.shared_counters[i];
            }
        }
    }
    ChildRun run{read_whole_file(space.out_path), read_whole_file(space.err_path), 0, 0, space.archive_path};
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else {
        run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : -1;
    }
    return run;
}

void report_bad_run(const ChildRun& run, const char* what) {
    std::fprintf(stderr, "\n*** %s\n*** exit status %d, signal %d\n*** standard error of the run:\n%s\n", what,
                 run.status, run.signal, run.err.c_str());
    std::fprintf(stderr, "*** standard output of the run (%zu bytes):\n", run.out.size());
    std::fwrite(run.out.data(), 1, run.out.size() < 4096 ? run.out.size() : 4096, stderr);
    std::fputs("\n", stderr);
    // The fuzzer keeps the input itself; the run's own files have been shown.
    remove_workspace();
    std::abort();
}
