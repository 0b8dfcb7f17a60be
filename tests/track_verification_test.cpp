// SPDX-License-Identifier: MIT
#include "track_verification.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "archive_builder.h"

namespace {

// A stream that fails every read is not the end of the file: it must never be
// declared OK.
TEST(VerifyTracksDeathTest, AReadErrorAtATrackHeaderIsAShortRead) {
    TemporaryDirectory directory;
    const auto path = (directory.path / "unreadable").string();
    EXPECT_EXIT(
        {
            std::FILE* write_only = std::fopen(path.c_str(), "wb");
            verify_tracks(write_only, path);
        },
        testing::ExitedWithCode(17), "");
}

}  // namespace
