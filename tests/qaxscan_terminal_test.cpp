// SPDX-License-Identifier: MIT
// On a terminal QaxScan draws its progress bar on standard error while it waits
// for an archive, and wipes it out before the summary. The archive is a FIFO fed
// by the test, so the scan is still waiting for its bytes while the bar is looked for.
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

TEST(QaxScanTerminal, ProgressBarShowsWhileWaitingAndIsWipedBeforeTheSummary) {
    TemporaryDirectory directory;
    const std::string archive_path = (directory.path / "slow.qax").string();
    ASSERT_EQ(mkfifo(archive_path.c_str(), 0600), 0);
    ArchiveImage image = typical_archive();
    image.tracks = {make_track(0, pseudo_random_bytes(3000, 1))};
    const Bytes archive = build_archive(image);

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
        dup2(screen, STDERR_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        execl(QAXSCAN_PATH, QAXSCAN_PATH, archive_path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    const int feed = open(archive_path.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    write_all(feed, archive, 0, 100);
    std::string seen;
    const bool drawn_while_waiting = read_until(terminal, seen, "0/1 archives");
    write_all(feed, archive, 100, archive.size());
    close(feed);

    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    read_until(terminal, seen, " s\n");
    close(terminal);

    EXPECT_TRUE(drawn_while_waiting) << seen;
    EXPECT_TRUE(seen.starts_with("\r[....................]   0%  0/1 archives  ")) << seen;
    const std::size_t summary = seen.find("QaxScan: 1 archive checked, 1 OK, 0 damaged, ");
    ASSERT_NE(summary, std::string::npos) << seen;
    const std::size_t wipe_start = seen.rfind('\r', summary - 2);
    ASSERT_NE(wipe_start, std::string::npos) << seen;
    std::string wipe(summary - wipe_start, ' ');
    wipe.front() = '\r';
    wipe.back() = '\r';
    EXPECT_EQ(seen.substr(wipe_start, summary - wipe_start), wipe) << seen;
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0);
}

}  // namespace
