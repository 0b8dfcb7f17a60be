// SPDX-License-Identifier: MIT
#include "program_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "archive_builder.h"

namespace {

// The dot is part of the extension, so "qax" gains one while ".qax" does not. Byte 0xC1 is 'A'
// with its top bit set, and must not be taken for that letter.
TEST(CompleteArchiveName, AddsTheExtensionUnlessPresentInAnyCase) {
    const struct {
        const char* argument;
        const char* completed;
    } cases[] = {
        {"a", "a.QAX"},
        {"disk", "disk.QAX"},
        {"DISK.qax", "DISK.qax"},
        {"disk.QaX", "disk.QaX"},
        {"disk.zip", "disk.zip.QAX"},
        {".qax", ".qax"},
        {"qax", "qax.QAX"},
        {"disk.q\xC1x", "disk.q\xC1x.QAX"},  // only ASCII letters fold
        {"", ".QAX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(complete_archive_name(c.argument), c.completed) << c.argument;
    }
}

// The completed name has 4004 characters, and comparing it whole would expose any fixed limit
// below that.
TEST(CompleteArchiveName, HoldsAnyLengthWhole) {
    const std::string long_name(4000, 'n');
    EXPECT_EQ(complete_archive_name(long_name), long_name + ".QAX");
}

}  // namespace
