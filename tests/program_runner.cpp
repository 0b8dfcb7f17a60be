/*
 * Starts a program as a child process with its output streams sent to files in a temporary
 * directory, waits for it to end, then reads the files back with its exit status. Files, unlike
 * pipes, cannot fill up and block the child while the parent waits. The remaining functions build
 * the texts that tests compare with those captured outputs.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "archive_builder.h"

extern char** environ;

namespace {

std::string read_whole_file(const std::filesystem::path& path) {
    std::string text;
    // A file that cannot be opened gives an empty text, the same as an empty file.
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        std::fclose(file);
    }
    return text;
}

}  // namespace

ProgramRun run_program(const std::string& path, const std::vector<std::string>& arguments) {
    // Must live until both files have been read, which happens before the return.
    TemporaryDirectory capture;
    const auto out_path = capture.path / "stdout";
    const auto err_path = capture.path / "stderr";

    std::vector<char*> argv;
    // The cast only satisfies posix_spawn's parameter type; the pointers stay valid because the
    // caller's strings outlive the call.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    // Released before the result is checked, so the throwing path frees it too.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
    }
    ProgramRun run{read_whole_file(out_path), read_whole_file(err_path), 0};
    // A program ended by signal 11, for example, gives 139.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return run;
}

std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    char text[8192];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::string(text, static_cast<std::size_t>(length));
}

std::string banner(const std::string& program_name) {
    return "\n" + program_name + ":  Version 1.03\n" +
           "Copyright (c) 2026 the QAX Tools developers. Free to use, copy and share.\n\n";
}

// The line end here is "\n" itself, so nothing needs converting.
std::string platform_text(const std::string& text) { return text; }
