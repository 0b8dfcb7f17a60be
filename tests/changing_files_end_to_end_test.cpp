// SPDX-License-Identifier: MIT
// Archives that are no plain files, and archives that shrink or grow while a program
// reads them, given to both built programs: through a pipe or a FIFO each shows what
// it shows for the same bytes in a file, a file cut under a run never passes as
// whole, and one that grows is what it was at opening. Whole outputs compared byte
// for byte.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "both_programs.h"
#include "program_runner.h"
#include "test_platform.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;

// Pipes, FIFOs and files cut under a run are set up the POSIX way.
#ifndef _WIN32

class ChangingFiles : public testing::TestWithParam<Program> {
protected:
    TemporaryDirectory directory;
    std::string name = (directory.path / "DISK.QAX").string();
    std::string argument = (directory.path / "DISK").string();
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, ChangingFiles, testing::ValuesIn(BOTH_PROGRAMS),
                         [](const auto& test) { return test.param.name; });

// Tracks of every length class, so that reads of a pipe end within headers and
// within packed data, and packed data longer than a pipe holds is passed over.
ArchiveImage archive_of_mixed_tracks() {
    ArchiveImage image = typical_archive();
    for (std::int16_t number = 0; number < 40; ++number) {
        const std::size_t length = number % 4 == 0 ? 65535 : 1 + 997 * static_cast<std::size_t>(number);
        image.tracks.push_back(make_track(number, pseudo_random_bytes(length, static_cast<std::uint32_t>(number))));
    }
    image.trailing = pseudo_random_bytes(13, 2);
    return image;
}

// `output` with QaxInfo's size of `size` bytes shown as -1, the size of a file
// whose length cannot be had.
std::string with_unknown_size(std::string output, std::size_t size) {
    const std::string shown = "  Size: " + std::to_string(size) + "  ";
    const std::size_t at = output.find(shown);
    if (at != std::string::npos) {
        output.replace(at, shown.size(), "  Size: -1  ");
    }
    return output;
}

// Starts `program` on `argument` with `input`, `output` and standard error as its
// descriptors 0, 1 and 2.
pid_t start(const Program& program, const std::string& argument, int input, int output, int error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(program.path.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    return child;
}

int wait_for(pid_t child) {
    int wait_status = 0;
    while (waitpid(child, &wait_status, 0) < 0) {
    }
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

void write_all(int descriptor, const Bytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t now = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (now <= 0) {
            break;
        }
        written += static_cast<std::size_t>(now);
    }
}

std::string read_all(int descriptor) {
    std::string text;
    char chunk[65536];
    ssize_t got = 0;
    while ((got = read(descriptor, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

// Runs `program` on DISK with standard input fed `input` through a pipe.
ProgramRun run_with_input(const Program& program, const std::string& argument, const Bytes& input) {
    int in[2];
    int out[2];
    int err[2];
    EXPECT_TRUE(make_pipe(in));
    EXPECT_TRUE(make_pipe(out));
    EXPECT_TRUE(make_pipe(err));
    const pid_t child = start(program, argument, in[0], out[1], err[1]);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    std::thread feeder([&] {
        write_all(in[1], input);
        close(in[1]);
    });
    std::thread error_reader;
    std::string error_text;
    error_reader = std::thread([&] { error_text = read_all(err[0]); });
    ProgramRun run{read_all(out[0]), "", 0};
    feeder.join();
    error_reader.join();
    close(out[0]);
    close(err[0]);
    run.err = error_text;
    run.status = wait_for(child);
    return run;
}

TEST_P(ChangingFiles, AnArchiveThroughAFifoShowsWhatItsFileShows) {
    const Bytes bytes = build_archive(archive_of_mixed_tracks());
    write_file(name, bytes);
    const ProgramRun from_file = run_program(GetParam().path, {argument});
    ASSERT_EQ(from_file.status, 0);
    fs::remove(name);
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    // The writer finishes and closes before the program is done: the program must
    // neither wait for another writer nor lose a track.
    std::thread writer([&] {
        const int fifo = open(name.c_str(), O_WRONLY);
        write_all(fifo, bytes);
        close(fifo);
    });
    const ProgramRun from_fifo = run_program(GetParam().path, {argument});
    writer.join();
    EXPECT_EQ(from_fifo.out, with_unknown_size(from_file.out, bytes.size()));
    EXPECT_EQ(from_fifo.status, 0);
    EXPECT_EQ(from_fifo.err, "");
}

TEST_P(ChangingFiles, AnArchiveThroughAPipeShowsWhatItsFileShows) {
    const Bytes bytes = build_archive(archive_of_mixed_tracks());
    write_file(name, bytes);
    const ProgramRun from_file = run_program(GetParam().path, {argument});
    ASSERT_EQ(from_file.status, 0);
    fs::remove(name);
    fs::create_symlink("/dev/stdin", name);
    const ProgramRun from_pipe = run_with_input(GetParam(), argument, bytes);
    EXPECT_EQ(from_pipe.out, with_unknown_size(from_file.out, bytes.size()));
    EXPECT_EQ(from_pipe.status, 0);
    EXPECT_EQ(from_pipe.err, "");
}

#ifdef __linux__

// An archive of TRACKS records of PACKED bytes, far longer than its output can hold.
constexpr std::size_t TRACKS = 40000;
constexpr std::size_t PACKED = 1000;
constexpr std::size_t RECORD = TRACK_HEADER_SIZE + PACKED;
constexpr std::size_t FIRST_TRACK = MAGIC_SIZE + INFO_HEADER_SIZE;

ArchiveImage archive_of_equal_tracks() {
    ArchiveImage image = typical_archive();
    const Bytes packed = pseudo_random_bytes(PACKED, 3);
    for (std::size_t i = 0; i < TRACKS; ++i) {
        image.tracks.push_back(make_track(static_cast<std::int16_t>(i), packed));
    }
    return image;
}

// A run that waits in the middle of the archive: the program writes into a pipe
// that is full, so it stands where its output stopped (its own output buffer and the
// pipe hold some ten thousand lines at most) until `read_the_rest` reads on.
struct StoppedRun {
    pid_t child = -1;
    int output = -1;
    std::filesystem::path error;

    StoppedRun(const Program& program, const std::string& argument, const fs::path& directory)
        : error(directory / "stderr") {
        int out[2];
        EXPECT_TRUE(make_pipe(out));
        fcntl(out[0], F_SETPIPE_SZ, 4096);
        const int capacity = fcntl(out[0], F_GETPIPE_SZ);
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int error_file = open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        child = start(program, argument, input, out[1], error_file);
        close(input);
        close(error_file);
        close(out[1]);
        output = out[0];
        int waiting = 0;
        while (ioctl(output, FIONREAD, &waiting) == 0 && waiting < capacity) {
            std::this_thread::yield();
        }
    }

    // Everything the program writes, its status, and its standard error, which must be empty.
    ProgramRun read_the_rest() {
        ProgramRun run{read_all(output), "", 0};
        close(output);
        run.status = wait_for(child);
        run.err = read_whole_file(error);
        return run;
    }
};

// The cut lies far beyond anything the program can have reached while its output
// was full, or behind the position it had reached.
TEST_P(ChangingFiles, AFileCutWhileItIsReadIsNeverWhole) {
    const Bytes bytes = build_archive(archive_of_equal_tracks());
    write_file(name, bytes);
    const ProgramRun whole = run_program(GetParam().path, {argument});
    ASSERT_EQ(whole.status, 0);
    const bool is_check = GetParam().name == "QaxCheck";
    // The whole run's output up to the line of its `tracks`-th track.
    const auto first_tracks = [&](std::size_t tracks) {
        const char line_end = is_check ? '\r' : '\n';
        std::size_t at = is_check ? banner("QaxCheck").size() : whole.out.find('\n', whole.out.find(" -----")) + 1;
        for (std::size_t i = 0; i < tracks; ++i) {
            at = whole.out.find(line_end, at) + 1;
        }
        return whole.out.substr(0, at);
    };
    const std::string ending = is_check ? " File IO error. Short Read\n\n" : "\n\n";
    const int status = is_check ? 17 : 0;

    const struct {
        const char* what;
        std::uint64_t cut_at;
        bool exact;  // the output is known to the line; else only its start and end
    } cases[] = {
        {"ahead of the position, on a page", 36 * 1024 * 1024, true},
        {"ahead of the position, within a page", 36 * 1024 * 1024 + 517, true},
        {"behind the position", 4096, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(name, bytes);
        StoppedRun run(GetParam(), argument, directory.path);
        fs::resize_file(name, c.cut_at);
        const ProgramRun cut = run.read_the_rest();
        EXPECT_EQ(cut.status, status);
        EXPECT_EQ(cut.err, "");
        // Tracks whose record (QaxCheck) or header (QaxInfo) lies wholly before the cut.
        const std::size_t read_up_to = static_cast<std::size_t>(c.cut_at) - FIRST_TRACK;
        const std::size_t passed = is_check ? read_up_to / RECORD : (read_up_to + PACKED) / RECORD;
        if (c.exact) {
            EXPECT_EQ(cut.out, first_tracks(passed) + ending);
        } else {
            ASSERT_GE(cut.out.size(), ending.size());
            const std::string start = cut.out.substr(0, cut.out.size() - ending.size());
            EXPECT_EQ(whole.out.compare(0, start.size(), start), 0) << "the start of the output is not the run's";
            EXPECT_EQ(cut.out.substr(start.size()), ending);
            EXPECT_LT(start.size(), first_tracks(TRACKS).size());
        }
    }
}

// The archive is what the file held when it was opened: records appended while it is
// read are not looked at, on a mapping as in reads. Both kinds of appended bytes
// would show if they were read: a damaged record (QaxCheck 18, a row more in QaxInfo)
// and a whole one (one line more in either).
TEST_P(ChangingFiles, AFileThatGrowsWhileItIsReadIsTheArchiveItWasAtOpening) {
    const ArchiveImage image = archive_of_equal_tracks();
    const Bytes bytes = build_archive(image);
    write_file(name, bytes);
    const ProgramRun at_opening = run_program(GetParam().path, {argument});
    ASSERT_EQ(at_opening.status, 0);

    TrackRecord damaged = make_track(7, pseudo_random_bytes(PACKED, 4));
    damaged.right_data_crc = false;
    damaged.header.DCRC = 0x1234;
    const struct {
        const char* what;
        TrackRecord appended;
    } cases[] = {
        {"a damaged record", damaged},
        {"a whole record", make_track(7, pseudo_random_bytes(PACKED, 4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveImage grown_image = image;
        grown_image.tracks.push_back(c.appended);
        const Bytes grown = build_archive(grown_image);
        write_file(name, bytes);
        StoppedRun run(GetParam(), argument, directory.path);
        const int file = open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        write_all(file, Bytes(grown.begin() + static_cast<std::ptrdiff_t>(bytes.size()), grown.end()));
        close(file);
        const ProgramRun run_on_growing = run.read_the_rest();
        EXPECT_EQ(run_on_growing.out, at_opening.out);
        EXPECT_EQ(run_on_growing.status, 0);
        EXPECT_EQ(run_on_growing.err, "");
    }
}

// A file under /sys reports a page as its size and holds a few bytes: it did not
// shrink, so it is judged by the bytes it gave, as the same bytes in a plain file.
TEST_P(ChangingFiles, APseudoFileShorterThanItsSizeIsJudgedByItsBytes) {
    const char* const candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online",
                                      "/sys/kernel/profiling"};
    std::string pseudo_file;
    std::string bytes;
    for (const char* candidate : candidates) {
        struct stat status {};
        bytes = read_whole_file(candidate);
        const bool holds_bytes = stat(candidate, &status) == 0 && !bytes.empty();
        if (holds_bytes && static_cast<std::size_t>(status.st_size) > bytes.size()) {
            pseudo_file = candidate;
            break;
        }
    }
    if (pseudo_file.empty()) {
        GTEST_SKIP() << "no file under /sys that holds fewer bytes than its size";
    }
    write_file(name, Bytes(bytes.begin(), bytes.end()));
    const ProgramRun from_file = run_program(GetParam().path, {argument});
    fs::remove(name);
    fs::create_symlink(pseudo_file, name);
    const ProgramRun from_pseudo_file = run_program(GetParam().path, {argument});
    EXPECT_EQ(from_file.status, 12);
    EXPECT_EQ(from_pseudo_file.out, from_file.out) << pseudo_file;
    EXPECT_EQ(from_pseudo_file.status, 12);
    EXPECT_EQ(from_pseudo_file.err, "");
}

#endif
#endif

}  // namespace
