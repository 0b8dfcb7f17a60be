// SPDX-License-Identifier: MIT
// On a terminal every progress line must show the moment it is printed, not when
// the process ends. The archive is fed through a pipe, so QaxCheck is still waiting
// for the second track while the first track's progress line is looked for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "archive_builder.h"
#include "terminal_session.h"

namespace {

TEST(TerminalOutput, EachProgressLineShowsAtOnce) {
    TemporaryDirectory directory;
    const std::string archive_path = (directory.path / "DISK.QAX").string();
    ASSERT_EQ(mkfifo(archive_path.c_str(), 0600), 0);

    ArchiveImage image = typical_archive();
    image.tracks = {make_track(0, pseudo_random_bytes(3000, 1)), make_track(1, pseudo_random_bytes(3000, 2))};
    const Bytes archive = build_archive(image);
    const std::size_t first_track_end = MAGIC_SIZE + INFO_HEADER_SIZE + TRACK_HEADER_SIZE + 3000;

    const PseudoTerminal screen = open_pseudo_terminal();
    ASSERT_GE(screen.controller, 0);
    const int terminal = screen.controller;
    const pid_t child = start_on_terminal(screen, STDOUT_FILENO, QAXCHECK_PATH, (directory.path / "DISK").string());
    ASSERT_GE(child, 0);

    const int feed = open_fifo_for_writing(archive_path, child);
    ASSERT_GE(feed, 0) << "the program never opened its archive";
    ASSERT_TRUE(write_all(feed, archive, 0, first_track_end));
    std::string seen;
    const bool shown_while_waiting = read_until(terminal, seen, " Testing file " + archive_path + " ... 00\r");
    ASSERT_TRUE(write_all(feed, archive, first_track_end, archive.size()));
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
