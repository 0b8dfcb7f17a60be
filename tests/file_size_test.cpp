// SPDX-License-Identifier: MIT
#include "platform.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "archive_builder.h"

namespace {

TEST(FileSizeByName, IsTheLengthOnDisk) {
    TemporaryDirectory directory;
    const auto path = directory.path / "DISK.QAX";
    write_file(path, pseudo_random_bytes(1234, 1));
    EXPECT_EQ(file_size_by_name(path.string().c_str()), 1234);
    write_file(path, Bytes{});
    EXPECT_EQ(file_size_by_name(path.string().c_str()), 0);
}

// A file gone by the time its size is asked shows as 0, like an empty one.
TEST(FileSizeByName, IsZeroForAFileThatCannotBeOpened) {
    TemporaryDirectory directory;
    EXPECT_EQ(file_size_by_name((directory.path / "gone.QAX").string().c_str()), 0);
}

// Sizes beyond 32 bits are whole; the sparse file takes next to no room on disk.
TEST(FileSizeByName, HoldsSizesBeyond4GiB) {
    TemporaryDirectory directory;
    const auto path = directory.path / "BIG.QAX";
    write_file(path, Bytes{});
    std::filesystem::resize_file(path, 5368709120);
    EXPECT_EQ(file_size_by_name(path.string().c_str()), 5368709120);
}

#ifndef _WIN32
// A FIFO whose writer has gone (here: that never had one) is not waited for: a
// blocking opening would hang here for ever.
TEST(FileSizeByName, IsUnknownForAFifoWithoutWaitingForAWriter) {
    TemporaryDirectory directory;
    const auto path = directory.path / "DISK.QAX";
    ASSERT_EQ(mkfifo(path.string().c_str(), 0600), 0);
    EXPECT_EQ(file_size_by_name(path.string().c_str()), -1);
}
#endif

}  // namespace
