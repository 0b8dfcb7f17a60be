// SPDX-License-Identifier: MIT
#include "program_runner.h"

#ifdef _WIN32
#include <windows.h>

#include "platform_windows_text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "archive_builder.h"

#ifndef _WIN32
// Runs programs for tests and helps compare what they print. Each run sends standard output and
// error to files in a temporary directory, waits for the program to end, then reads the files back
// before the directory goes. run_and_wait has one form for Windows and one for POSIX;
// run_measured_program puts the launcher in front of run_program, and run_prepared_program forks
// by itself so that caller code can run in the child. On POSIX, a program ended by a signal gets
// the status 128 plus the signal number. The remaining functions build expected texts and describe
// the first difference from them.
extern char** environ;
#endif

namespace {

// Up to `limit` bytes of `text` from `from` on, up to its next line end, in double
// quotes, with control bytes, bytes above 126, quotes and backslashes as escapes.
std::string shown_part(const std::string& text, std::size_t from, std::size_t limit) {
    std::string shown = "\"";
    // Gives just the two quotes when `from` is at the end of `text`, as happens when one output is
    // the beginning of the other. The limit counts bytes of `text`, not the longer escapes.
    for (std::size_t at = from; at < text.size() && at < from + limit; ++at) {
        // Unsigned, as a negative char would pass the test for control bytes with a huge escape:
        // C3 would show as \xFFFFFFC3.
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '\n') {
            shown += "\\n";
            break;
        }
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            shown += formatted("\\x%02X", unsigned{c});
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "\"";
}

#ifdef _WIN32

// `word` in double quotes, written so that the start-up code of a Windows program
// splits it back exactly: a double quote inside is escaped by a backslash, and the
// backslashes right before a double quote or before the closing quote are doubled;
// all other backslashes stand for themselves.
std::string quoted_word(const std::string& word) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        // Backslashes are held back until the next character shows whether they stand before a
        // quote.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 2 * 1 + 1 = 3, then the quote; the one in C:\dir
        // stays single.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

// A handle the child inherits as one of its standard streams.
HANDLE inheritable_file(const std::filesystem::path& name, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable; the child could not use it as a stream otherwise.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + utf8_name(name) + " (error " + std::to_string(GetLastError()) + ")");
    }
    return file;
}

int run_and_wait(const std::string& path, const std::vector<std::string>& arguments,
                 const std::filesystem::path& out_path, const std::filesystem::path& err_path) {
    std::string command_line = quoted_word(path);
    for (const std::string& argument : arguments) {
        command_line += ' ' + quoted_word(argument);
    }
    const HANDLE in = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    // The arguments are UTF-8, and reach the program whole in any code page.
    std::wstring wide_command_line = wide_text(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. The TRUE lets the child inherit the three handles.
    const BOOL started = CreateProcessW(wide_text(path).c_str(), wide_command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &child);
    // Saved at once, since the CloseHandle calls below may replace the last error.
    const DWORD start_error = started ? 0 : GetLastError();
    // The child holds its own copies. An open handle left here would keep the capture files from
    // being deleted, as they are not opened with delete sharing.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        throw std::runtime_error("cannot start " + path + " (error " + std::to_string(start_error) + ")");
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(child.hProcess, &exit_code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // Codes above 0x7FFFFFFF come out negative: an access violation, 0xC0000005, gives
    // -1073741819.
    return static_cast<int>(exit_code);
}

#else

// The pointers borrow the characters of `path` and `arguments`, so both must outlive the vector
// and stay unchanged. The null pointer at the end is how the started program finds the end of its
// arguments.
std::vector<char*> argument_vector(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

int wait_for(pid_t child) {
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
    }
    // Exit code 3 gives 3; an end by SIGKILL, 9, gives 137. A program that itself exits with 137
    // looks the same.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

int run_and_wait(const std::string& path, const std::vector<std::string>& arguments,
                 const std::filesystem::path& out_path, const std::filesystem::path& err_path) {
    std::vector<char*> argv = argument_vector(path, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so a program that reads it cannot hang on
    // the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // Returns the error number itself rather than setting errno, hence strerror(spawned) below.
    // `path` is not looked up in PATH.
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + path + " (" + std::strerror(spawned) + ")");
    }
    return wait_for(child);
}

#endif

}  // namespace

ProgramRun run_program(const std::string& path, const std::vector<std::string>& arguments) {
    // Files, unlike pipes, take output of any length while nobody reads, so the child cannot block
    // on a full pipe.
    TemporaryDirectory capture;
    const auto out_path = capture.path / "stdout";
    const auto err_path = capture.path / "stderr";
    const int status = run_and_wait(path, arguments, out_path, err_path);
    return ProgramRun{read_whole_file(out_path), read_whole_file(err_path), status};
}

#ifdef QAX_PEAK_MEMORY_MEASURED
MeasuredRun run_measured_program(const std::string& path, const std::vector<std::string>& arguments) {
    TemporaryDirectory report_folder;
    const std::string report_path = (report_folder.path / "report").string();
    // The launcher's own argument order: the report file, the program, then the program's
    // arguments.
    std::vector<std::string> launched{report_path, path};
    launched.insert(launched.end(), arguments.begin(), arguments.end());
    // The program inherits the launcher's standard streams, so the captured output holds what it
    // printed.
    MeasuredRun measured{run_program(PEAK_MEMORY_LAUNCHER_PATH, launched), 0};
    int wait_status = 0;
    unsigned long long peak = 0;
    std::FILE* report = std::fopen(report_path.c_str(), "r");
    const bool reported = report != nullptr && std::fscanf(report, "%d %llu", &wait_status, &peak) == 2;
    if (report != nullptr) {
        std::fclose(report);
    }
    // This status is the launcher's: 0 once it has written the report, however the measured
    // program ended.
    if (measured.run.status != 0 || !reported) {
        throw std::runtime_error("cannot measure a run of " + path);
    }
    // Replaces the launcher's status with the program's, decoded as wait_for does it.
    measured.run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    measured.peak_memory = peak;
    return measured;
}
#endif

#ifndef _WIN32
ProgramRun run_prepared_program(const std::string& path, const std::vector<std::string>& arguments,
                                const std::function<void()>& prepare_child,
                                const std::function<void()>& while_running) {
    TemporaryDirectory capture;
    const auto out_path = capture.path / "stdout";
    const auto err_path = capture.path / "stderr";
    // Built before the fork: where the test has other threads, the child must not allocate memory,
    // as another thread may have held the heap's lock.
    std::vector<char*> argv = argument_vector(path, arguments);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start " + path);
    }
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0) {
            // _exit skips the exit handlers and stream buffers copied from the test, which would
            // otherwise run or be written twice.
            _exit(127);
        }
        close(in);
        close(out);
        close(err);
        // Runs after the streams are redirected and just before execve, so settings that survive
        // an exec, such as resource limits, reach the program.
        prepare_child();
        execve(path.c_str(), argv.data(), environ);
        // Reached only when execve fails; the caller then sees the status 127.
        _exit(127);
    }
    // Starts right after the fork, so the child may not have reached execve yet.
    while_running();
    const int status = wait_for(child);
    return ProgramRun{read_whole_file(out_path), read_whole_file(err_path), status};
}

UnprivilegedStart close_to_unprivileged_user(const std::string& program, const std::filesystem::path& folder,
                                             const std::vector<std::filesystem::path>& closed) {
    UnprivilegedStart start{true, {}, {}};
    // Permission bits do not hold back the superuser, so closed places would still open. For other
    // users the command stays empty.
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            return UnprivilegedStart{
                false, {}, "running as the superuser without setpriv: every file and directory is readable"};
        }
        start.command = "exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // A trial run before any permission is changed, so giving up here leaves the folder as it
        // was. "sh" fills $0 and the program is $1, quoted so that blanks in its path survive.
        if (run_program("/bin/sh", {"-c", start.command + "\"$1\" --version", "sh", program}).status != 0) {
            return UnprivilegedStart{
                false, {}, "the unprivileged user cannot start " + program + " where it was built"};
        }
    }
    namespace fs = std::filesystem;
    // The switched user is neither owner nor, as its groups are cleared, in the group of the
    // folder, so the bits for others decide.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& place : closed) {
        fs::permissions(place, fs::perms::none);
    }
    return start;
}
#endif

void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows, so there "" and nullptr do the same;
    // elsewhere "" sets an empty variable.
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The first vsnprintf uses up `arguments`, so the second pass needs a copy taken before it.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A formatting error gives a negative length and so an empty string.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The one byte beyond size() is the string's own terminator, which vsnprintf overwrites with
    // another zero.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string output_difference(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return {};
    }
    std::size_t first = 0;
    // Stops at the shorter length when one text is the beginning of the other.
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first]) {
        ++first;
    }
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at < first; ++at) {
        if (expected[at] == '\n') {
            ++line;
            line_start = at + 1;
        }
    }
    // Some bytes before the difference, within its line, show where it stands.
    constexpr std::size_t SHOWN_BEFORE = 60;
    constexpr std::size_t SHOWN_BYTES = 160;
    // A difference 100 bytes into its line is shown from 60 bytes before it, one 20 bytes in from
    // the line start. No line end lies between `from` and `first`, so shown_part always gets as
    // far as the difference.
    const std::size_t from = first - line_start > SHOWN_BEFORE ? first - SHOWN_BEFORE : line_start;
    return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
           " were expected; they differ first at offset " + std::to_string(first) + " (line " + std::to_string(line) +
           ", column " + std::to_string(first - line_start + 1) + "), shown from offset " + std::to_string(from) +
           ":\n" + "  actual:   " + shown_part(actual, from, SHOWN_BYTES) + "\n" +
           "  expected: " + shown_part(expected, from, SHOWN_BYTES);
}

std::string banner(const std::string& program_name) {
    return "\n" + program_name + ":  Version 1.03\n" +
           "Copyright (c) 2026 the QAX Tools developers. Free to use, copy and share.\n\n";
}

std::string file_not_found_reason() {
#ifdef _WIN32
    // Asks the system for the text, so expectations follow its wording and language.
    return system_error_text(ERROR_FILE_NOT_FOUND);
#else
    return std::strerror(ENOENT);
#endif
}

std::string platform_text(const std::string& text) {
#ifdef _WIN32
    std::string translated;
    for (const char c : text) {
        // Matches what Windows text mode does on output: "a\nb" becomes "a\r\nb", and a line end
        // that already has its \r gets a second one.
        if (c == '\n') {
            translated += '\r';
        }
        translated += c;
    }
    return translated;
#else
    return text;
#endif
}
