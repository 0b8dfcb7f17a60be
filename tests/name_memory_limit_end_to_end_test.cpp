// SPDX-License-Identifier: MIT
// A name too long for the memory left to hold is an archive that cannot be opened:
// the open message shows the argument as given, and nothing goes to standard error.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "archive_builder.h"
#include "both_programs.h"
#include "program_runner.h"

namespace {

// Memory limits are searched to this step, the size of a page.
constexpr rlim_t LIMIT_STEP = 4096;
// Far more than either program needs.
constexpr rlim_t AMPLE_LIMIT = rlim_t{1} << 30;
// Near the longest single argument Linux passes (32 pages), and far more than the
// limit the search finds leaves free.
constexpr std::size_t LONG_NAME_LENGTH = 120000;

class NameMemoryLimit : public testing::TestWithParam<Program> {
protected:
    TemporaryDirectory directory;

    ProgramRun run_with_data_limit(const std::string& argument, rlim_t limit) {
        return run_prepared_program(
            GetParam().path, {argument},
            [limit] {
                const rlimit data{limit, limit};
                setrlimit(RLIMIT_DATA, &data);
                // Below what the C runtime needs to start, the program dies by a signal:
                // no core file for that.
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
            },
            [] {});
    }

    std::string open_message(const std::string& shown) const {
        return banner(GetParam().name) + " Can't open input file " + shown + " .\n\n";
    }
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, NameMemoryLimit, testing::ValuesIn(BOTH_PROGRAMS),
                         [](const auto& test) { return test.param.name; });

TEST_P(NameMemoryLimit, ANameThatCannotBeHeldCannotBeOpened) {
    // With memory enough, a name longer than the whole output buffer is completed and
    // shown whole.
    const std::string long_argument = (directory.path / std::string(LONG_NAME_LENGTH, 'n')).string();
    const ProgramRun unlimited = run_program(GetParam().path, {long_argument});
    EXPECT_EQ(unlimited.status, 11);
    EXPECT_TRUE(unlimited.out == open_message(long_argument + ".QAX"))
        << "output of " << unlimited.out.size() << " bytes begins: " << unlimited.out.substr(0, 200);
#if defined(QAX_UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves more memory than any limit found here";
#elif defined(PROGRAMS_RUN_UNDER_EMULATOR)
    GTEST_SKIP() << "the memory limit would bound the emulator that runs the program, which holds the "
                    "program's memory in its own reservation";
#else
    // The smallest limit under which a short missing name still gives its usual
    // message: what the program needs, with no room left for a long name.
    const std::string short_argument = (directory.path / "a").string();
    const auto gives_open_message = [&](rlim_t limit) {
        const ProgramRun run = run_with_data_limit(short_argument, limit);
        return run.status == 11 && run.out == open_message(short_argument + ".QAX") && run.err.empty();
    };
    ASSERT_TRUE(gives_open_message(AMPLE_LIMIT));
    rlim_t too_small = 0;
    rlim_t enough = AMPLE_LIMIT;
    while (enough - too_small > LIMIT_STEP) {
        const rlim_t middle = (too_small + enough) / 2 / LIMIT_STEP * LIMIT_STEP;
        (gives_open_message(middle) ? enough : too_small) = middle;
    }

    const ProgramRun limited = run_with_data_limit(long_argument, enough);
    EXPECT_EQ(limited.status, 11);
    EXPECT_EQ(limited.err, "");
    EXPECT_TRUE(limited.out == open_message(long_argument))
        << "output of " << limited.out.size() << " bytes begins: " << limited.out.substr(0, 200);
#endif
}

}  // namespace
