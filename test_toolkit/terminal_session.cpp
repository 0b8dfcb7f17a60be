// SPDX-License-Identifier: MIT
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Runs a child program with one standard stream on a pseudo-terminal, while the caller feeds it
// through a FIFO and reads the controlling side. The terminal has to be opened first, because the
// starting functions reopen its other side by name inside the child. They hand the child's process
// id back, and the caller still has to reap it unless open_fifo_for_writing found it ended and did
// so.
PseudoTerminal open_pseudo_terminal() {
    PseudoTerminal terminal;
    terminal.controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal.controller < 0 || grantpt(terminal.controller) != 0 || unlockpt(terminal.controller) != 0) {
        if (terminal.controller >= 0) {
            close(terminal.controller);
        }
        terminal.controller = -1;
        return terminal;
    }
    terminal.name = ptsname(terminal.controller);
    return terminal;
}

namespace {

// In a child: makes the terminal pass the program's bytes through as they are and
// puts it on `stream`.
void show_stream_on_terminal(const PseudoTerminal& terminal, int stream) {
    const int screen = open(terminal.name.c_str(), O_RDWR);
    termios mode{};
    // Done before the program starts, so its first byte is covered too; with OPOST on, a terminal
    // commonly turns "\n" into "\r\n".
    tcgetattr(screen, &mode);
    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);  // show the program's bytes as they are
    tcsetattr(screen, TCSANOW, &mode);
    dup2(screen, stream);
}

}  // namespace

pid_t start_on_terminal(const PseudoTerminal& terminal, int shown_stream, const char* program,
                        const std::string& argument) {
    const pid_t child = fork();
    // The parent leaves here, with the child's id or with -1 when the fork failed; only the child,
    // which sees 0, goes on.
    if (child != 0) {
        return child;
    }
    show_stream_on_terminal(terminal, shown_stream);
    if (shown_stream == STDERR_FILENO) {
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
    }
    execl(program, program, argument.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit skips the exit handlers and the flushing of stdio
    // buffers copied from the parent, whose pending output would otherwise appear twice.
    _exit(127);
}

pid_t start_with_error_on_terminal(const PseudoTerminal& terminal, const char* program,
                                   std::vector<std::string> arguments, int output) {
    // The pointers lead into `arguments`, this function's own copy, which outlives the execv call.
    // The list is built before the fork, so the child allocates nothing for it.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    show_stream_on_terminal(terminal, STDERR_FILENO);
    dup2(output, STDOUT_FILENO);
    execv(program, argv.data());
    _exit(127);
}

int open_fifo_for_writing(const std::string& path, pid_t reader) {
    // Opened without waiting, so that a reader that never comes (a program that
    // could not be started) cannot hold the test for ever.
    constexpr useconds_t RETRY_MICROSECONDS = 1000;
    for (;;) {
        const int fifo = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo >= 0) {
            // Back to blocking, so that a write to a full pipe waits for the reader instead of
            // failing, which write_all would report as an error.
            fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) & ~O_NONBLOCK);
            return fifo;
        }
        int status = 0;
        // ENXIO means no process has the FIFO open for reading yet, and waitpid gives 0 while the
        // reader still runs; only both together lead to another try.
        if (errno != ENXIO || waitpid(reader, &status, WNOHANG) != 0) {
            return -1;
        }
        usleep(RETRY_MICROSECONDS);
    }
}

bool write_all(int fd, const Bytes& bytes, std::size_t from, std::size_t to) {
    while (from < to) {
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round starts at 4
        // and asks for 6.
        const ssize_t put = write(fd, bytes.data() + from, to - from);
        if (put <= 0) {
            return false;
        }
        from += static_cast<std::size_t>(put);
    }
    return true;
}

bool read_until(int fd, std::string& seen, const std::string& wanted, int quiet_milliseconds) {
    // The whole text is searched each time, so a match split between two reads is found, and one
    // already in `seen` needs no read.
    while (seen.find(wanted) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, quiet_milliseconds) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            return seen.find(wanted) != std::string::npos;
        }
        seen.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}
