// SPDX-License-Identifier: MIT
// On a terminal QaxScan draws its progress bar on standard error while it waits
// for an archive, and wipes it out before the summary. The archive is a FIFO fed
// by the test, so the scan is still waiting for its bytes while the bar is looked for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "archive_builder.h"
#include "terminal_session.h"

namespace {

TEST(QaxScanTerminal, ProgressBarShowsWhileWaitingAndIsWipedBeforeTheSummary) {
    TemporaryDirectory directory;
    const std::string archive_path = (directory.path / "slow.qax").string();
    ASSERT_EQ(mkfifo(archive_path.c_str(), 0600), 0);
    ArchiveImage image = typical_archive();
    image.tracks = {make_track(0, pseudo_random_bytes(3000, 1))};
    const Bytes archive = build_archive(image);

    const PseudoTerminal screen = open_pseudo_terminal();
    ASSERT_GE(screen.controller, 0);
    const int terminal = screen.controller;
    const pid_t child = start_on_terminal(screen, STDERR_FILENO, QAXSCAN_PATH, archive_path);
    ASSERT_GE(child, 0);

    const int feed = open_fifo_for_writing(archive_path, child);
    ASSERT_GE(feed, 0) << "the program never opened its archive";
    ASSERT_TRUE(write_all(feed, archive, 0, 100));
    std::string seen;
    const bool drawn_while_waiting = read_until(terminal, seen, "0/1 archives");
    ASSERT_TRUE(write_all(feed, archive, 100, archive.size()));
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
