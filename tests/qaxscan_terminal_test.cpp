// SPDX-License-Identifier: MIT
// On a terminal QaxScan draws its progress bar on standard error while a scan goes
// on, and wipes it out before the summary, or before it ends by a stop signal. The
// scan is held up by its standard output, a pipe the test reads only bit by bit.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "archive_builder.h"
#include "terminal_session.h"

namespace {

namespace fs = std::filesystem;

// Writes enough archives that their lines fill the pipe many times over.
std::size_t write_collection(const fs::path& folder) {
    fs::create_directories(folder);
    ArchiveImage image = typical_archive();
    image.tracks = {make_track(0, pseudo_random_bytes(300, 1))};
    const Bytes archive = build_archive(image);
    constexpr int ARCHIVES = 2000;
    for (int index = 0; index < ARCHIVES; ++index) {
        write_file(folder / ("disk-" + std::to_string(100000 + index) + ".qax"), archive);
    }
    return ARCHIVES * (folder.string().size() + 20);
}

void read_some(int fd, std::size_t count) {
    char chunk[4096];
    while (count > 0) {
        const ssize_t got = read(fd, chunk, std::min(count, sizeof chunk));
        if (got <= 0) {
            return;
        }
        count -= static_cast<std::size_t>(got);
    }
}

// Reads the scan's output a pipe write at a time, looking at the terminal between
// reads, until the bar shows there. How far the scan has gone when its first bar is
// due depends on how late it started (a loaded machine may start it after much of
// the output could have been read), so no fixed amount read is sure to let it draw;
// reading a little at a time keeps it going and still held up. False when the output
// ends or stays silent, or the guard's time passes, before the bar shows.
bool read_output_until_bar_shows(int output, int screen, std::string& seen) {
    constexpr int LOOK_MILLISECONDS = 50;
    constexpr int SILENCE_GUARD_MILLISECONDS = 20000;
    const auto guard_end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!read_until(screen, seen, " archives", LOOK_MILLISECONDS)) {
        pollfd ready{output, POLLIN, 0};
        if (std::chrono::steady_clock::now() > guard_end || poll(&ready, 1, SILENCE_GUARD_MILLISECONDS) <= 0) {
            return false;
        }
        char chunk[4096];
        if (read(output, chunk, sizeof chunk) <= 0) {
            return false;
        }
    }
    return true;
}

// Whether `text` from `at` on is a wipe of the bar: a carriage return, blanks, a carriage return.
bool is_wipe(const std::string& text, std::size_t at, std::size_t end) {
    return at + 2 <= end && text[at] == '\r' && text[end - 1] == '\r' && text.find_first_not_of(' ', at + 1) == end - 1;
}

struct EndCase {
    const char* what;
    int stop_signal;  // 0: the scan runs to its end
};

TEST(QaxScanTerminal, TheProgressBarShowsWhileTheScanGoesOnAndIsWipedAtItsEnd) {
    TemporaryDirectory directory;
    const fs::path folder = directory.path / std::string(150, 'f');
    const std::size_t output_size = write_collection(folder);
    for (const EndCase c : {EndCase{"end", 0}, EndCase{"SIGINT", SIGINT}, EndCase{"SIGTERM", SIGTERM}}) {
        const PseudoTerminal screen = open_pseudo_terminal();
        ASSERT_GE(screen.controller, 0);
        int output[2];
        ASSERT_EQ(pipe(output), 0);
        const pid_t child = start_with_error_on_terminal(screen, QAXSCAN_PATH, {"-j", "1", folder.string()}, output[1]);
        close(output[1]);
        ASSERT_GE(child, 0);
        // The scan fills the pipe and waits; as it goes on bit by bit, it draws the bar.
        std::string seen;
        const bool drawn = read_output_until_bar_shows(output[0], screen.controller, seen);
        if (c.stop_signal != 0) {
            kill(child, c.stop_signal);
        }
        read_some(output[0], output_size * 2);
        close(output[0]);
        int wait_status = 0;
        waitpid(child, &wait_status, 0);
        read_until(screen.controller, seen, c.stop_signal != 0 ? "never shown" : " s\n");
        close(screen.controller);

        EXPECT_TRUE(drawn) << c.what << ": " << seen;
        EXPECT_TRUE(seen.starts_with("\r[")) << c.what << ": " << seen;
        const std::size_t summary = seen.find("QaxScan: 2000 archives checked, 2000 OK, 0 damaged, ");
        if (c.stop_signal == 0) {
            ASSERT_NE(summary, std::string::npos) << seen;
            EXPECT_TRUE(is_wipe(seen, seen.rfind('\r', summary - 2), summary)) << seen;
            ASSERT_TRUE(WIFEXITED(wait_status));
            EXPECT_EQ(WEXITSTATUS(wait_status), 0);
        } else {
            EXPECT_EQ(summary, std::string::npos) << c.what << ": " << seen;
            EXPECT_TRUE(is_wipe(seen, seen.rfind('\r', seen.size() - 2), seen.size())) << c.what << ": " << seen;
            ASSERT_TRUE(WIFSIGNALED(wait_status)) << c.what;
            EXPECT_EQ(WTERMSIG(wait_status), c.stop_signal);
        }
    }
}

}  // namespace
