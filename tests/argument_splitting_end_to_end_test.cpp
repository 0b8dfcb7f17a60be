// SPDX-License-Identifier: MIT
// Each program's words are the platform's splitting of its command line: an argument
// holding blanks, tabs, double quotes or backslashes arrives as one word, and two
// words stay two. The test runner passes every argument whole (on Windows inside
// double quotes); the "Can't open input file" message shows the word received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builder.h"
#include "both_programs.h"
#include "program_runner.h"

namespace {

class ArgumentSplitting : public testing::TestWithParam<Program> {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, ArgumentSplitting, testing::ValuesIn(BOTH_PROGRAMS),
                         [](const auto& test) { return test.param.name; });

TEST_P(ArgumentSplitting, OneArgumentArrivesAsOneWord) {
    TemporaryDirectory directory;
    std::vector<std::string> arguments{""};
    for (const char* name :
         {"two words", "tab\tand  blanks", "say \"hi\" twice", "back\\\\\"slashes\\\"", "ends in a backslash\\"}) {
        arguments.push_back((directory.path / name).string());
    }
    for (const std::string& argument : arguments) {
        const ProgramRun result = run_program(GetParam().path, {argument});
        EXPECT_EQ(result.out,
                  platform_text(banner(GetParam().name) + " Can't open input file " + argument + ".QAX .\n\n"))
            << argument;
        EXPECT_EQ(result.status, 11) << argument;
        EXPECT_EQ(result.err, "");
    }
}

TEST_P(ArgumentSplitting, TwoArgumentsStayTwoWords) {
    const std::string usage = banner(GetParam().name) + "Usage: " + GetParam().name + " file[.QAX]\n\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"two words", "b"}, std::vector<std::string>{"", "b"},
          std::vector<std::string>{"a\\\"", "\"b"}}) {
        const ProgramRun result = run_program(GetParam().path, arguments);
        EXPECT_EQ(result.out, platform_text(usage)) << arguments[0];
        EXPECT_EQ(result.status, GetParam().usage_status) << arguments[0];
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
