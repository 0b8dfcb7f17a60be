// SPDX-License-Identifier: MIT
// QaxScan under pressure: limits on memory and descriptors set on the child alone,
// stop signals while its output is blocked, FIFOs however they come in, and lists,
// paths and a standard error that are not what they should be. No abort, no hang,
// no torn line, and never the machine's limit given as an archive's verdict.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "archive_builder.h"
#include "program_runner.h"
#include "test_platform.h"

namespace {

namespace fs = std::filesystem;

Bytes small_archive() {
    ArchiveImage image = typical_archive();
    image.tracks = {make_track(0, pseudo_random_bytes(100, 1)), make_track(1, pseudo_random_bytes(100, 2))};
    return build_archive(image);
}

// `count` intact archives in `folder`, and the text lines QaxScan writes for them.
std::string write_archives(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const Bytes archive = small_archive();
    std::string lines;
    for (int index = 0; index < count; ++index) {
        const fs::path path = folder / ("disk-" + std::to_string(100000 + index) + ".qax");
        write_file(path, archive);
        lines += "0\t" + path.string() + "\n";
    }
    return lines;
}

// Unused where the sanitizers make every limit test skip.
[[maybe_unused]] ProgramRun run_with_limit(const std::vector<std::string>& arguments, int resource, rlim_t limit) {
    return run_prepared_program(
        QAXSCAN_PATH, arguments,
        [resource, limit] {
            // Only standard input, output and error stay open, so the limit says what is left.
            for (int descriptor = 3; descriptor < 1024; ++descriptor) {
                close(descriptor);
            }
            const rlimit bound{limit, limit};
            setrlimit(resource, &bound);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
        },
        [] {});
}

// Runs `command` in the shell with QaxScan as $1 and `arguments` from $2 on.
ProgramRun run_in_shell(const std::string& command, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"-c", command, "sh", QAXSCAN_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_program("/bin/sh", words);
}

TEST(QaxScanUnderPressure, AMemoryLimitNeverAbortsTheRunNorLosesAResult) {
#if defined(QAX_UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#elif defined(PROGRAMS_RUN_UNDER_EMULATOR)
    GTEST_SKIP() << "the limit would bound the emulator, which holds the program's memory in its own reservation";
#else
    TemporaryDirectory directory;
    const std::string lines = write_archives(directory.path / "coll", 5000);
    // Thread stacks, read buffers and result lines each run out somewhere in here.
    for (const rlim_t megabytes : std::initializer_list<rlim_t>{30, 50, 80, 120, 150, 250, 300, 400}) {
        for (const char* jobs : {"1024", "8"}) {
            const ProgramRun run = run_with_limit({"-q", "-j", jobs, (directory.path / "coll").string()}, RLIMIT_AS,
                                                  megabytes << 20);
            EXPECT_EQ(run.status, 0) << megabytes << " MB, -j " << jobs << ": " << run.err;
            EXPECT_TRUE(run.out == lines)
                << megabytes << " MB, -j " << jobs << ": " << output_difference(run.out, lines);
            EXPECT_EQ(run.err, "") << megabytes << " MB, -j " << jobs;
        }
    }
#endif
}

TEST(QaxScanUnderPressure, RunningOutOfDescriptorsIsNoArchivesVerdict) {
#if defined(QAX_UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#elif defined(PROGRAMS_RUN_UNDER_EMULATOR)
    GTEST_SKIP() << "the emulator needs descriptors of its own";
#else
    TemporaryDirectory directory;
    const std::string lines = write_archives(directory.path / "coll", 200);
    // Standard input, output and error take three: one is left for the archives,
    // which eight threads share by waiting for it.
    const ProgramRun shared = run_with_limit({"-q", "-j", "8", (directory.path / "coll").string()}, RLIMIT_NOFILE, 4);
    EXPECT_EQ(shared.status, 0) << shared.err;
    EXPECT_TRUE(shared.out == lines) << output_difference(shared.out, lines);

    // None left: each archive gets a line that says so, and the run ends with 2.
    const std::string first = (directory.path / "coll" / "disk-100000.qax").string();
    const std::string second = (directory.path / "coll" / "disk-100001.qax").string();
    const ProgramRun none = run_with_limit({"-q", "-j", "4", second, first}, RLIMIT_NOFILE, 3);
    EXPECT_EQ(none.out, "2\t" + first + "\tNot checked for lack of resources: Too many open files.\n2\t" + second +
                            "\tNot checked for lack of resources: Too many open files.\n");
    EXPECT_EQ(none.status, 2);
    const ProgramRun unsearched = run_with_limit({"-q", (directory.path / "coll").string()}, RLIMIT_NOFILE, 3);
    EXPECT_EQ(unsearched.out, "2\t" + (directory.path / "coll").string() +
                                  "\tNot searched for lack of resources: Too many open files.\n");
    EXPECT_EQ(unsearched.status, 2);
#endif
}

// A running QaxScan whose standard output is a pipe this test reads.
struct RunningScan {
    pid_t process = -1;
    int output = -1;
};

// With `ignored_signal` other than 0, QaxScan starts with that signal ignored, as
// under nohup or in a background job of a script.
RunningScan start_scan(const std::vector<std::string>& arguments, int standard_error, int ignored_signal = 0) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    std::vector<std::string> words = {QAXSCAN_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (ignored_signal != 0) {
            signal(ignored_signal, SIG_IGN);
        }
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(standard_error, STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    return RunningScan{child, pipe_ends[0]};
}

// Reads from `fd` until `seen` holds at least `count` bytes or the writer is gone.
void read_at_least(int fd, std::string& seen, std::size_t count) {
    char chunk[4096];
    while (seen.size() < count) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            return;
        }
        seen.append(chunk, static_cast<std::size_t>(got));
    }
}

TEST(QaxScanUnderPressure, AStopSignalEndsTheRunAfterWholeLinesWithTheSignalsStatus) {
    TemporaryDirectory directory;
    // Far more lines than the pipe and QaxScan's own buffer hold together, so the run
    // is still under way, its output blocked, when the signal comes.
    const fs::path folder = directory.path / std::string(150, 'f');
    const std::string lines = write_archives(folder, 2000);
    const int no_error = open("/dev/null", O_WRONLY);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        const RunningScan scan = start_scan({"-q", "-j", "1", folder.string()}, no_error);
        ASSERT_GE(scan.process, 0);
        // Read past the pipe's room first and let the program fill it again, so that
        // the signal meets a write that waits for room, as with a slow reader.
        std::string out;
        read_at_least(scan.output, out, lines.size() / 4);
        usleep(50000);
        kill(scan.process, stop);
        read_at_least(scan.output, out, lines.size() + 1);
        close(scan.output);
        int wait_status = 0;
        waitpid(scan.process, &wait_status, 0);
        ASSERT_TRUE(WIFSIGNALED(wait_status)) << stop;
        EXPECT_EQ(WTERMSIG(wait_status), stop);
        EXPECT_TRUE(out.ends_with('\n')) << stop << ": the last line is cut: " << out.substr(out.rfind('\n') + 1);
        EXPECT_LT(out.size(), lines.size()) << stop << ": the run was not stopped";
        EXPECT_TRUE(lines.starts_with(out)) << stop << ": " << output_difference(out, lines.substr(0, out.size()));
    }
    close(no_error);
}

// Waits for `process` to end, at most `seconds`: true with its wait status in
// `wait_status` when it ended; a process still running then is killed.
bool ended_within(pid_t process, int seconds, int& wait_status) {
    for (int tries = 0; tries < seconds * 100; ++tries) {
        if (waitpid(process, &wait_status, WNOHANG) == process) {
            return true;
        }
        usleep(10000);
    }
    kill(process, SIGKILL);
    waitpid(process, &wait_status, 0);
    return false;
}

TEST(QaxScanUnderPressure, OneStopSignalEndsARunWhoseOutputIsFullAndUnread) {
    TemporaryDirectory directory;
    const fs::path folder = directory.path / std::string(150, 'f');
    const std::string lines = write_archives(folder, 2000);
    const int no_error = open("/dev/null", O_WRONLY);
    // With several threads the others wait for the one that waits for room in the pipe.
    const std::pair<int, const char*> runs[] = {{SIGTERM, "1"}, {SIGTERM, "4"}, {SIGINT, "4"}, {SIGHUP, "1"}};
    for (const auto& [stop, jobs] : runs) {
        const RunningScan scan = start_scan({"-q", "-j", jobs, folder.string()}, no_error);
        ASSERT_GE(scan.process, 0);
        // Nothing more is read until the run has ended: the pipe fills and stays full.
        std::string out;
        read_at_least(scan.output, out, 1);
        usleep(200000);
        kill(scan.process, stop);
        int wait_status = 0;
        // A bound on a hang, not a measure of speed.
        const bool ended = ended_within(scan.process, 30, wait_status);
        read_at_least(scan.output, out, lines.size() + 1);
        close(scan.output);
        ASSERT_TRUE(ended) << "signal " << stop << ", -j " << jobs << ": one signal did not end the run";
        ASSERT_TRUE(WIFSIGNALED(wait_status)) << stop << ", -j " << jobs;
        EXPECT_EQ(WTERMSIG(wait_status), stop) << "-j " << jobs;
        EXPECT_TRUE(out.ends_with('\n')) << stop << ", -j " << jobs << ": the last line is cut";
        EXPECT_LT(out.size(), lines.size()) << stop << ", -j " << jobs;
        EXPECT_TRUE(lines.starts_with(out))
            << stop << ", -j " << jobs << ": " << output_difference(out, lines.substr(0, out.size()));
    }
    close(no_error);
}

TEST(QaxScanUnderPressure, AFileSizeLimitIsOutputThatCannotBeWritten) {
    TemporaryDirectory directory;
    const std::string lines = write_archives(directory.path / "d", 100);
    constexpr rlim_t limit = 1000;
    ASSERT_GT(lines.size(), limit);
    // SIGXFSZ at its default action, as a shell's ulimit -f leaves it.
    const ProgramRun run = run_prepared_program(
        QAXSCAN_PATH, {"-q", (directory.path / "d").string()},
        [] {
            signal(SIGXFSZ, SIG_DFL);
            const rlimit bound{limit, limit};
            setrlimit(RLIMIT_FSIZE, &bound);
        },
        [] {});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "QaxScan: standard output could not be written: File too large\n");
    EXPECT_EQ(run.out, lines.substr(0, limit));
}

TEST(QaxScanUnderPressure, AStopSignalIgnoredAtTheStartStaysIgnored) {
    TemporaryDirectory directory;
    const fs::path folder = directory.path / std::string(150, 'f');
    const std::string lines = write_archives(folder, 2000);
    const int no_error = open("/dev/null", O_WRONLY);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        const RunningScan scan = start_scan({"-q", "-j", "1", folder.string()}, no_error, stop);
        ASSERT_GE(scan.process, 0);
        // The first lines show that the archives are being checked, past the search.
        std::string out;
        read_at_least(scan.output, out, lines.size() / 4);
        kill(scan.process, stop);
        read_at_least(scan.output, out, lines.size() + 1);
        close(scan.output);
        int wait_status = 0;
        waitpid(scan.process, &wait_status, 0);
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
            << stop << ": ended by signal " << (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
        EXPECT_TRUE(out == lines) << stop << ": " << output_difference(out, lines);
    }
    close(no_error);
}

TEST(QaxScanUnderPressure, TheLinesKnownGoOutBeforeALargeArchiveIsRead) {
#if defined(QAX_UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "LeakSanitizer ends a program that runs under strace";
#elif defined(PROGRAMS_RUN_UNDER_EMULATOR)
    GTEST_SKIP() << "strace cannot follow a program under the emulator";
#else
    if (access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed (Debian package strace)";
    }
    TemporaryDirectory directory;
    const fs::path folder = directory.path / "d";
    fs::create_directories(folder);
    write_file(folder / "a.qax", small_archive());
    ArchiveImage large = typical_archive();
    for (std::int16_t number = 0; number < 260; ++number) {
        large.tracks.push_back(make_track(number, pseudo_random_bytes(65535, static_cast<std::uint32_t>(number))));
    }
    write_file(folder / "b.qax", build_archive(large));
    // The order of the system calls shows when each line went out: a's line must be
    // written before b is first read or mapped, not when the run ends.
    // With -f every line starts with the thread's id.
    const std::string trace = (directory.path / "trace").string();
    const ProgramRun run = run_program(
        "/usr/bin/strace", {"-f", "-o", trace, "-s", "4096", "-e", "trace=openat,read,write,mmap", QAXSCAN_PATH, "-q",
                            "-j", "1", folder.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out, "0\t" + (folder / "a.qax").string() + "\n0\t" + (folder / "b.qax").string() + "\n");
    const std::string calls = read_whole_file(trace);
    const std::size_t written = calls.find("write(1, \"0\\t" + (folder / "a.qax").string());
    // b is opened by its name in its folder.
    const std::size_t opened = calls.find("\"b.qax\", O_RDONLY");
    ASSERT_NE(opened, std::string::npos) << calls;
    const std::size_t descriptor_at = calls.find("= ", opened) + 2;
    const std::string descriptor = calls.substr(descriptor_at, calls.find('\n', descriptor_at) - descriptor_at);
    const std::size_t first_read = std::min({calls.find(" read(" + descriptor + ",", opened),
                                             calls.find("MAP_SHARED, " + descriptor + ",", opened),
                                             calls.find("MAP_SHARED|MAP_FIXED, " + descriptor + ",", opened)});
    ASSERT_NE(written, std::string::npos) << calls;
    ASSERT_NE(first_read, std::string::npos) << calls;
    EXPECT_LT(written, first_read) << calls.substr(0, 2000);
#endif
}

// Writes `bytes` to the new file `name` in the open directory `folder`.
void write_file_at(int folder, const char* name, const Bytes& bytes) {
    const int file = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(file);
}

// Makes the directory `name` in the open directory `folder` and opens it.
int make_directory_at(int folder, const char* name) {
    EXPECT_EQ(mkdirat(folder, name, 0755), 0) << name;
    return openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes `levels` nested folders "a" below the open directory `top`, and in each
// the files and the folders of files beside the next "a": too deep a tree for
// removal by path, climbed back up through "..".
void remove_folder_chain(int top, int levels) {
    int folder = dup(top);
    for (int level = 0; level < levels; ++level) {
        const int next = openat(folder, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    for (int level = levels; level >= 0; --level) {
        DIR* entries = fdopendir(dup(folder));
        while (const dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name == "a") {
                continue;
            }
            if (unlinkat(folder, entry->d_name, 0) != 0) {
                const int inner = openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                DIR* files = fdopendir(inner);
                while (const dirent* file = readdir(files)) {
                    unlinkat(inner, file->d_name, 0);
                }
                closedir(files);
                unlinkat(folder, entry->d_name, AT_REMOVEDIR);
            }
        }
        closedir(entries);
        if (level > 0) {
            const int above = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(folder);
            folder = above;
            EXPECT_EQ(unlinkat(folder, "a", AT_REMOVEDIR), 0) << level;
        }
    }
    close(folder);
}

// 2,500 folders deep, past the longest path the system opens whole: the walk and the
// checks reach every archive, from the bottom back up to the top, with few
// descriptors, and each line gives the whole path.
TEST(QaxScanUnderPressure, ATreeDeeperThanTheLongestPathIsSearchedToTheBottom) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "deep";
    fs::create_directory(root);
    constexpr int LEVELS = 2500;
    constexpr int MIDDLE = 1000;
    const Bytes archive = small_archive();
    const int top = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    write_file_at(top, "b.qax", archive);
    std::string bottom = root.string();
    std::string middle;
    int folder = dup(top);
    for (int level = 1; level <= LEVELS; ++level) {
        const int next = make_directory_at(folder, "a");
        close(folder);
        ASSERT_GE(next, 0) << level;
        folder = next;
        bottom += "/a";
        if (level == MIDDLE) {
            middle = bottom + "/b/x.qax";
            const int beside = make_directory_at(folder, "b");
            write_file_at(beside, "x.qax", archive);
            close(beside);
        }
    }
    write_file_at(folder, "z.qax", archive);
    close(folder);
    bottom += "/z.qax";
    ASSERT_GT(bottom.size(), 5000u);
    const std::string lines = "0\t" + bottom + "\n0\t" + middle + "\n0\t" + (root / "b.qax").string() + "\n";

    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", "-j", "2", root.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == lines) << output_difference(run.out, lines);
#if !defined(QAX_UNDER_ADDRESS_SANITIZER) && !defined(PROGRAMS_RUN_UNDER_EMULATOR)
    // Three descriptors besides standard input, output and error: a folder, the one
    // in it being opened and a copy to read it through.
    const ProgramRun short_of_descriptors = run_with_limit({"-q", "-j", "1", root.string()}, RLIMIT_NOFILE, 6);
    EXPECT_EQ(short_of_descriptors.status, 0) << short_of_descriptors.err;
    EXPECT_TRUE(short_of_descriptors.out == lines) << output_difference(short_of_descriptors.out, lines);
#endif
    remove_folder_chain(top, LEVELS);
    close(top);
}

struct FifoCase {
    const char* how;      // how the FIFO comes in
    std::string command;  // with $1 QaxScan, $2 the folder, $3 the FIFO
};

TEST(QaxScanUnderPressure, AFifoIsNeverOpenedToWaitHoweverItComesIn) {
    TemporaryDirectory directory;
    const fs::path folder = directory.path / "d";
    fs::create_directories(folder);
    const std::string fifo = (folder / "b.qax").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // timeout ends a QaxScan that would wait for the FIFO's writer for ever.
    const FifoCase cases[] = {
        {"walked", "exec timeout 20 \"$1\" -q \"$2\""},
        {"given", "exec timeout 20 \"$1\" -q \"$3\""},
        {"listed", "printf '%s\\0' \"$3\" | exec timeout 20 \"$1\" -q --from -"},
        {"walked and given", "exec timeout 20 \"$1\" -q \"$3\" \"$2\""},
    };
    for (const FifoCase& c : cases) {
        const ProgramRun run = run_in_shell(c.command, {folder.string(), fifo});
        EXPECT_EQ(run.out, "11\t" + fifo + "\tNot a regular file, not opened.\n") << c.how;
        EXPECT_EQ(run.status, 1) << c.how;
    }
}

struct SpellingCase {
    std::vector<std::string> paths;  // relative to the temporary directory, or from its path where "@" begins one
    std::vector<std::string> shown;  // the paths of the lines, in order, written the same way
};

// d holds a.qax and its hard link b.qax, h another hard link of it, and ld is a
// link to d: one file under three names, each listed once however it is reached.
TEST(QaxScanUnderPressure, OnePlaceIsOneLineHoweverItsPathIsSpelt) {
    TemporaryDirectory directory;
    write_archives(directory.path / "d", 0);
    write_archives(directory.path / "h", 0);
    write_file(directory.path / "d" / "a.qax", small_archive());
    fs::create_hard_link(directory.path / "d" / "a.qax", directory.path / "d" / "b.qax");
    fs::create_hard_link(directory.path / "d" / "a.qax", directory.path / "h" / "a.qax");
    fs::create_directory_symlink("d", directory.path / "ld");
    fs::create_directory_symlink("d", directory.path / "c");
    const SpellingCase cases[] = {
        {{"d", "d//"}, {"d/a.qax", "d/b.qax"}},
        {{"d/", "./d"}, {"d/a.qax", "d/b.qax"}},
        {{"d", "d/a.qax", "d/./a.qax", "d//a.qax"}, {"d/a.qax", "d/b.qax"}},
        {{"./d/a.qax"}, {"./d/a.qax"}},
        // One folder through four paths: the first in order is searched.
        {{"d", "ld", "d/../d", "@/d"}, {"@/d/a.qax", "@/d/b.qax"}},
        {{"ld", "d"}, {"d/a.qax", "d/b.qax"}},
        // A folder given is searched whole before a path below it: there d is met
        // first, and the link c given as well, though before d in order, is not searched.
        {{"@/c", "@"}, {"@/d/a.qax", "@/d/b.qax", "@/h/a.qax"}},
        {{"ld/a.qax", "d/../d/a.qax", "@/ld/a.qax", "d"}, {"@/ld/a.qax", "d/b.qax"}},
        {{"h", "ld/b.qax", "d/a.qax"}, {"d/a.qax", "h/a.qax", "ld/b.qax"}},
    };
    const std::string here = directory.path.string();
    const auto spelt = [&](const std::string& path) { return path[0] == '@' ? here + path.substr(1) : path; };
    for (const SpellingCase& c : cases) {
        std::string command = "cd \"$2\" && shift 2 && exec \"$program\" -q \"$@\"";
        std::vector<std::string> arguments = {here};
        for (const std::string& path : c.paths) {
            arguments.push_back(spelt(path));
        }
        const ProgramRun run = run_in_shell("program=$1; " + command, arguments);
        std::string expected;
        for (const std::string& path : c.shown) {
            expected += "0\t" + spelt(path) + "\n";
        }
        EXPECT_EQ(run.out, expected) << c.paths.front() << " " << c.paths.back();
    }
}

TEST(QaxScanUnderPressure, TheWalkListsInTheByteOrderOfWholePaths) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "d";
    // '-' and '.' sort before the '/' after a directory's name, '0' after it.
    for (const char* name : {"a0.qax", "a/x.qax", "a.qax", "a-b.qax", "A.qax", "a/b/y.qax"}) {
        fs::create_directories((root / name).parent_path());
        write_file(root / name, small_archive());
    }
    const std::string r = root.string();
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", r});
    EXPECT_EQ(run.out, "0\t" + r + "/A.qax\n0\t" + r + "/a-b.qax\n0\t" + r + "/a.qax\n0\t" + r + "/a/b/y.qax\n0\t" + r +
                           "/a/x.qax\n0\t" + r + "/a0.qax\n");
}

TEST(QaxScanUnderPressure, EmptyEntriesOfAListAreNoPaths) {
    TemporaryDirectory directory;
    const std::string archive = (directory.path / "a.qax").string();
    write_file(archive, small_archive());
    const ProgramRun run = run_in_shell("printf '\\0%s\\0\\0' \"$2\" | exec \"$1\" -q --from -", {archive});
    EXPECT_EQ(run.out, "0\t" + archive + "\n");
    EXPECT_EQ(run.status, 0);
}

TEST(QaxScanUnderPressure, AListThatCannotBeReadGivesTheSystemsReason) {
    TemporaryDirectory directory;
    const std::string missing = (directory.path / "no-such-list").string();
    const std::string folder = directory.path.string();
    for (const auto& [list, reason] :
         {std::pair{missing, "No such file or directory"}, std::pair{folder, "Is a directory"}}) {
        const ProgramRun run = run_program(QAXSCAN_PATH, {"--from=" + list});
        EXPECT_EQ(run.err, "QaxScan: the list " + list + " cannot be read: " + reason + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 2);
    }
}

TEST(QaxScanUnderPressure, AStandardErrorThatCannotBeWrittenFailsTheRunUnlessQuiet) {
    const char* full = always_full_device();
    if (full == nullptr) {
        GTEST_SKIP() << "this system has no device that is always full";
    }
    TemporaryDirectory directory;
    const std::string archive = (directory.path / "a.qax").string();
    write_file(archive, small_archive());
    const std::string gone = (directory.path / "gone.qax").string();
    const struct {
        const char* options;
        std::vector<std::string> paths;
        int status;
    } cases[] = {
        {"", {archive}, 2},
        {"", {archive, gone}, 2},
        {"-q", {archive}, 0},
        {"-q", {archive, gone}, 1},
    };
    for (const auto& c : cases) {
        const ProgramRun run = run_in_shell(
            std::string("program=$1; shift; exec \"$program\" ") + c.options + " \"$@\" 2> " + full, c.paths);
        EXPECT_EQ(run.status, c.status) << c.options << " " << c.paths.size();
    }
}

}  // namespace
