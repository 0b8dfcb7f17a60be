// SPDX-License-Identifier: MIT
// On a terminal every progress line must show the moment it is printed, not when
// the process ends. The archive is fed through a pipe, so QaxCheck is still waiting
// for the second track while the first track's progress line is looked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "archive_builder.h"
#include "program_runner.h"

namespace {

// Reads from `fd` into `seen` until it holds `wanted`, the writer is gone, or a long
// guard against a hang expires. Returns whether `wanted` was seen.
bool read_until(int fd, std::string& seen, const std::string& wanted) {
    constexpr int HANG_GUARD_MILLISECONDS = 20000;
    while (seen.find(wanted) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, HANG_GUARD_MILLISECONDS) <= 0) {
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

void write_all(int fd, const Bytes& bytes, std::size_t from, std::size_t to) {
    while (from < to) {
        const ssize_t put = write(fd, bytes.data() + from, to - from);
        ASSERT_GT(put, 0);
        from += static_cast<std::size_t>(put);
    }
}

TEST(TerminalOutput, EachProgressLineShowsAtOnce) {
    TemporaryDirectory directory;
    const std::string archive_path = (directory.path / "DISK.QAX").string();
    ASSERT_EQ(mkfifo(archive_path.c_str(), 0600), 0);

    ArchiveImage image = typical_archive();
    image.tracks = {make_track(0, pseudo_random_bytes(3000, 1)), make_track(1, pseudo_random_bytes(3000, 2))};
    const Bytes archive = build_archive(image);
    const std::size_t first_track_end = MAGIC_SIZE + INFO_HEADER_SIZE + TRACK_HEADER_SIZE + 3000;

    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string terminal_name = ptsname(terminal);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int screen = open(terminal_name.c_str(), O_RDWR);
        termios mode{};
        tcgetattr(screen, &mode);
        mode.c_oflag &= static_cast<tcflag_t>(~OPOST);  // show the program's bytes as they are
        tcsetattr(screen, TCSANOW, &mode);
        dup2(screen, STDOUT_FILENO);
        execl(QAXCHECK_PATH, QAXCHECK_PATH, (directory.path / "DISK").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    const int feed = open(archive_path.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    write_all(feed, archive, 0, first_track_end);
    std::string seen;
    const bool shown_while_waiting = read_until(terminal, seen, " Testing file " + archive_path + " ... 00\r");
    write_all(feed, archive, first_track_end, archive.size());
    close(feed);

    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    read_until(terminal, seen, "is OK!");
    close(terminal);

    EXPECT_TRUE(shown_while_waiting) << seen;
    EXPECT_NE(seen.find(" Testing file " + archive_path + " ... 01\r"), std::string::npos) << seen;
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0);
}

}  // namespace
