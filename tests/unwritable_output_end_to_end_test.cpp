// SPDX-License-Identifier: MIT
// Output that cannot be written in full never passes for a success, whatever stops
// it; a fault of the archive and the usage text keep their own status, and a slow
// non-blocking reader still gets every byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "archive_builder.h"
#include "both_programs.h"
#include "crc16.h"
#include "program_runner.h"
#include "test_platform.h"

namespace {

// Where the program's standard output goes.
enum class Destination {
    full_device,             // always_full_device(): every write fails
    closed,                  // no standard output at all
    pipe_without_reader,     // the reader closed its end before anything was written
    limited_file,            // a plain file under a size limit of FILE_SIZE_LIMIT bytes
    slow_non_blocking_pipe,  // a non-blocking pipe whose reader takes its time
};

enum class Input { intact_archive, damaged_last_track, missing_archive, no_argument };

constexpr int USAGE_STATUS = -1;  // stands for the program's own usage status
constexpr int KILLED_BY_SIGPIPE = 128 + SIGPIPE;
constexpr rlim_t FILE_SIZE_LIMIT = 64;

struct OutputCase {
    const char* name;
    Destination destination;
    bool signal_ignored;  // SIGPIPE and SIGXFSZ ignored, else their default action
    Input input;
    int qaxinfo_status;
    int qaxcheck_status;
};

const OutputCase OUTPUT_CASES[] = {
    {"FullDevice", Destination::full_device, false, Input::intact_archive, 19, 19},
    {"FullDeviceDamagedArchive", Destination::full_device, false, Input::damaged_last_track, 19, 18},
    {"FullDeviceMissingArchive", Destination::full_device, false, Input::missing_archive, 11, 11},
    {"FullDeviceUsage", Destination::full_device, false, Input::no_argument, USAGE_STATUS, USAGE_STATUS},
    {"Closed", Destination::closed, false, Input::intact_archive, 19, 19},
    {"PipeWithoutReaderSigpipeIgnored", Destination::pipe_without_reader, true, Input::intact_archive, 19, 19},
    {"PipeWithoutReaderSigpipeDefault", Destination::pipe_without_reader, false, Input::intact_archive,
     KILLED_BY_SIGPIPE, KILLED_BY_SIGPIPE},
    {"FileSizeLimitSigxfszIgnored", Destination::limited_file, true, Input::intact_archive, 19, 19},
    // The programs ignore SIGXFSZ themselves: the limit fails the write instead of killing.
    {"FileSizeLimitSigxfszDefault", Destination::limited_file, false, Input::intact_archive, 19, 19},
    {"SlowNonBlockingPipe", Destination::slow_non_blocking_pipe, false, Input::intact_archive, 0, 0},
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

// Enough tracks that both programs print far more than their output buffer and a
// pipe hold, so that the output goes out in many writes.
constexpr int TRACK_COUNT = 3000;

Bytes many_track_archive(bool damage_last_track) {
    ArchiveImage image = typical_archive();
    for (int number = 0; number < TRACK_COUNT; ++number) {
        image.tracks.push_back(make_track(static_cast<std::int16_t>(number), pseudo_random_bytes(1, 7)));
    }
    if (damage_last_track) {
        TrackRecord& last = image.tracks.back();
        last.right_data_crc = false;
        last.header.DCRC = static_cast<std::uint16_t>(crc16(last.packed.data(), last.packed.size()) ^ 1U);
    }
    return build_archive(image);
}

void redirect_output(int fd) {
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

// Reads `fd` to its end in small pieces with pauses, so that the writer keeps
// finding the pipe full.
std::string read_slowly(int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string text;
    char piece[4096];
    for (;;) {
        const ssize_t got = read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(piece, static_cast<std::size_t>(got));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs `program` with `arguments` and its standard output sent to `destination`;
// `arrived` receives what could be read back from there.
ProgramRun run_with_output(const Program& program, const std::vector<std::string>& arguments, const OutputCase& c,
                           std::string& arrived) {
    int pipe_ends[2] = {-1, -1};
    if (c.destination == Destination::pipe_without_reader || c.destination == Destination::slow_non_blocking_pipe) {
        if (pipe(pipe_ends) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
    }
    if (c.destination == Destination::pipe_without_reader) {
        close(pipe_ends[0]);
    }
    if (c.destination == Destination::slow_non_blocking_pipe) {
        // Non-blocking is a property of the pipe's write end that the program shares.
        fcntl(pipe_ends[1], F_SETFL, fcntl(pipe_ends[1], F_GETFL) | O_NONBLOCK);
#ifdef F_SETPIPE_SZ
        fcntl(pipe_ends[0], F_SETPIPE_SZ, 4096);
#endif
    }
    const auto prepare_child = [&] {
        signal(SIGPIPE, c.signal_ignored ? SIG_IGN : SIG_DFL);
        signal(SIGXFSZ, c.signal_ignored ? SIG_IGN : SIG_DFL);
        switch (c.destination) {
        case Destination::full_device:
            redirect_output(open(always_full_device(), O_WRONLY));
            break;
        case Destination::closed:
            close(STDOUT_FILENO);
            break;
        case Destination::pipe_without_reader:
            redirect_output(pipe_ends[1]);
            break;
        case Destination::limited_file: {
            rlimit size{};
            getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = FILE_SIZE_LIMIT;
            setrlimit(RLIMIT_FSIZE, &size);
            break;
        }
        case Destination::slow_non_blocking_pipe:
            close(pipe_ends[0]);
            redirect_output(pipe_ends[1]);
            break;
        }
    };
    const auto while_running = [&] {
        if (pipe_ends[1] >= 0) {
            close(pipe_ends[1]);
        }
        if (c.destination == Destination::slow_non_blocking_pipe) {
            arrived = read_slowly(pipe_ends[0]);
            close(pipe_ends[0]);
        }
    };
    ProgramRun run = run_prepared_program(program.path, arguments, prepare_child, while_running);
    if (c.destination == Destination::limited_file) {
        arrived = run.out;
    }
    return run;
}

class UnwritableOutput : public testing::TestWithParam<std::tuple<Program, OutputCase>> {};

INSTANTIATE_TEST_SUITE_P(BothPrograms, UnwritableOutput,
                         testing::Combine(testing::ValuesIn(BOTH_PROGRAMS), testing::ValuesIn(OUTPUT_CASES)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + "_" + std::get<1>(test.param).name;
                         });

TEST_P(UnwritableOutput, NeverPassesForASuccess) {
    const auto& [program, c] = GetParam();
    if (c.destination == Destination::full_device && always_full_device() == nullptr) {
        GTEST_SKIP() << "this system has no device that is always full";
    }
    TemporaryDirectory directory;
    std::vector<std::string> arguments;
    if (c.input != Input::no_argument) {
        arguments.push_back((directory.path / "DISK").string());
    }
    if (c.input != Input::missing_archive && c.input != Input::no_argument) {
        write_file(directory.path / "DISK.QAX", many_track_archive(c.input == Input::damaged_last_track));
    }
    // What the same run writes to a plain file: all that may arrive, byte for byte.
    const ProgramRun written_whole = run_program(program.path, arguments);

    std::string arrived;
    const ProgramRun run = run_with_output(program, arguments, c, arrived);

    int expected_status = program.name == "QaxInfo" ? c.qaxinfo_status : c.qaxcheck_status;
    if (expected_status == USAGE_STATUS) {
        expected_status = program.usage_status;
    }
    EXPECT_EQ(run.status, expected_status);
    EXPECT_EQ(run.err, "");
    if (c.destination == Destination::limited_file) {
        EXPECT_EQ(arrived, written_whole.out.substr(0, FILE_SIZE_LIMIT));
    }
    if (c.destination == Destination::slow_non_blocking_pipe) {
        // Compared by length and first difference: a dump of 150 KB would bury the fault.
        EXPECT_EQ(arrived.size(), written_whole.out.size());
        const auto difference = std::mismatch(arrived.begin(), arrived.end(), written_whole.out.begin(),
                                              written_whole.out.end());
        EXPECT_TRUE(arrived == written_whole.out)
            << "first difference at byte " << (difference.first - arrived.begin());
    }
}

}  // namespace
