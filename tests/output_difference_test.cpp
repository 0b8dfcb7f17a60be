// SPDX-License-Identifier: MIT
#include "program_runner.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Offsets count from 0, lines and columns from 1. In the second case the texts part at offset 6,
// the third byte of the line that starts at offset 4, so both excerpts begin at 4. When one text
// is cut short, the difference lies at its end and its excerpt is empty.
TEST(OutputDifference, NamesTheFirstDifferenceAndBothLengths) {
    const struct {
        const char* what;
        std::string actual;
        std::string expected;
        std::string report;
    } cases[] = {
        {"equal texts", "a\nb\n", "a\nb\n", ""},
        {"a byte in the second line", "one\ntwo\n", "one\ntwX\n",
         "8 bytes where 8 were expected; they differ first at offset 6 (line 2, column 3), shown from offset 4:\n"
         "  actual:   \"two\\n\"\n"
         "  expected: \"twX\\n\""},
        {"output cut short", "one\n", "one\ntwo\n",
         "4 bytes where 8 were expected; they differ first at offset 4 (line 2, column 1), shown from offset 4:\n"
         "  actual:   \"\"\n"
         "  expected: \"two\\n\""},
        {"control bytes, quotes and bytes above 126 as escapes", "a\r\"\\\x01\xFF", "a\r\"\\\x01\xFE",
         "6 bytes where 6 were expected; they differ first at offset 5 (line 1, column 6), shown from offset 0:\n"
         "  actual:   \"a\\r\\\"\\\\\\x01\\xFF\"\n"
         "  expected: \"a\\r\\\"\\\\\\x01\\xFE\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_difference(c.actual, c.expected), c.report) << c.what;
    }
}

// Outputs of megabytes, here one line of progress texts ended by carriage returns
// alone: the report stays a few lines and shows the bytes around the difference.
TEST(OutputDifference, StaysShortForOutputsOfMegabytes) {
    std::string expected;
    // No newline is ever added, so about 6.7 million bytes form a single line, and an excerpt that
    // began at the line's start would miss the difference.
    for (int track = 0; track < 200000; ++track) {
        expected += " Testing file DISK.QAX ... " + std::to_string(track) + "\r";
    }
    std::string actual = expected;
    // The search lands on the first dot, so adding 4 skips "... " and reaches the leading digit.
    // Changing it turns 123456 into 923456, a number the loop never produces, so finding it in the
    // report proves that the excerpt surrounds the change.
    const std::size_t middle = actual.find("... 123456\r");
    actual[middle + 4] = '9';
    const std::string report = output_difference(actual, expected);
    EXPECT_LT(report.size(), 500u) << report;
    EXPECT_NE(report.find("they differ first at offset " + std::to_string(middle + 4) + " (line 1,"), std::string::npos)
        << report;
    EXPECT_NE(report.find("... 923456\\r"), std::string::npos) << report;
    EXPECT_NE(report.find("... 123456\\r"), std::string::npos) << report;
}

// An expected text holds whatever name a test gives, of any length.
TEST(Formatted, GivesTextsOfAnyLengthWhole) {
    for (const std::size_t length : std::initializer_list<std::size_t>{0, 1, 8191, 8192, 9000, 100000}) {
        const std::string name(length, 'n');
        const std::string expected = " Can't open input file " + name + " .\n\n";
        EXPECT_EQ(formatted(" Can't open input file %s .\n\n", name.c_str()), expected) << length;
    }
}

}  // namespace
