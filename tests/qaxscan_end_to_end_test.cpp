// SPDX-License-Identifier: MIT
// QaxScan run as the built program on collections written by the test builder:
// whole result lines compared byte for byte, the summary on standard error, the
// exit statuses and the usage text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "archive_builder.h"
#include "crc16.h"
#include "program_runner.h"
#include "test_platform.h"

namespace {

namespace fs = std::filesystem;

Bytes intact_archive(std::size_t tracks) {
    ArchiveImage image = typical_archive();
    for (std::size_t number = 0; number < tracks; ++number) {
        image.tracks.push_back(make_track(static_cast<std::int16_t>(number),
                                          pseudo_random_bytes(700, static_cast<std::uint32_t>(number))));
    }
    return build_archive(image);
}

// An archive of two tracks whose second track's data has one bit flipped, and the
// message QaxCheck gives it.
Bytes data_crc_archive(std::string& message) {
    Bytes bytes = intact_archive(2);
    const Bytes packed = pseudo_random_bytes(700, 1);
    Bytes damaged = packed;
    damaged[5] ^= 0x01;
    bytes[bytes.size() - 700 + 5] ^= 0x01;
    message = formatted("Data CRC Error.  O:%04X  N:%04X", unsigned{crc16(packed.data(), packed.size())},
                        unsigned{crc16(damaged.data(), damaged.size())});
    return bytes;
}

std::string path_text(const fs::path& path) { return path.string(); }

// The collection most tests run on, and the text lines QaxScan must write for it.
struct Collection {
    TemporaryDirectory directory;
    fs::path root;
    std::string data_crc_message;
    Collection() : root(directory.path / "disks") {
        fs::create_directories(root / "b" / "deeper");
        write_file(root / "a.qax", intact_archive(3));
        write_file(root / "b" / "C.QAX", data_crc_archive(data_crc_message));
        Bytes cut = intact_archive(2);
        cut.resize(cut.size() - 1);
        write_file(root / "b" / "deeper" / "cut.Qax", cut);
        write_file(root / "b" / "notes.txt", Bytes{'x'});
        write_file(root / "b" / "qax", Bytes{'x'});
        write_file(root / "z.qax", intact_archive(1));
    }
    std::string path(const fs::path& relative) const { return path_text(root / relative); }
    std::string line(int status, const fs::path& relative, const std::string& message = "") const {
        return std::to_string(status) + "\t" + path(relative) + (message.empty() ? "" : "\t" + message) + "\n";
    }
};

// Appended piece by piece: GCC 12 takes a literal put before a temporary string for
// an overlapping copy and warns, on 32-bit builds, where none is.
std::string summary_start(int checked, int ok, const std::string& damaged) {
    std::string text = "QaxScan: ";
    text += std::to_string(checked);
    text += " archives checked, ";
    text += std::to_string(ok);
    text += " OK, ";
    text += damaged;
    return text;
}

TEST(QaxScan, ListsEveryArchiveSortedByPathWithItsVerdict) {
    const Collection c;
    const ProgramRun run = run_program(QAXSCAN_PATH, {c.root.string()});
    EXPECT_EQ(run.out, platform_text(c.line(0, "a.qax") + c.line(18, fs::path("b") / "C.QAX", c.data_crc_message) +
                                     c.line(17, fs::path("b") / "deeper" / "cut.Qax", "File IO error. Short Read") +
                                     c.line(0, "z.qax")));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with(summary_start(4, 2, "2 damaged (status 17: 1, status 18: 1), "))) << run.err;
    EXPECT_TRUE(run.err.ends_with(platform_text(" s\n"))) << run.err;
}

// A folder's archives come where its name and a "/" would, whichever separator the
// system writes ('.' sorts before '/', 'A' and '_' after it), and a folder given
// with a trailing separator, without one and in both is one place.
TEST(QaxScan, OneTreeGivesOneOrderOnEverySystem) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "d";
    const std::vector<fs::path> names = {"sub.qax", fs::path("sub") / "x.qax", "subA.qax", "sub_x.qax"};
    for (const fs::path& name : names) {
        fs::create_directories((root / name).parent_path());
        write_file(root / name, intact_archive(1));
    }
    std::vector<std::string> given = {root.string(), root.string() + "/", root.string() + "//"};
    std::string lines;
    for (const fs::path& name : names) {
        lines += "0\t" + path_text(root / name) + "\n";
    }
#ifdef _WIN32
    given.push_back(root.string() + "\\");
#else
    // Elsewhere a backslash is a character of a name like any other, after 'A' (and
    // written doubled, as a line escapes it).
    write_file(root / "sub\\y.qax", intact_archive(1));
    lines.insert(lines.find("0\t" + path_text(root / "sub_x.qax")), "0\t" + path_text(root / "sub\\\\y.qax") + "\n");
#endif
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", root.string()});
    EXPECT_EQ(run.out, platform_text(lines));
    std::vector<std::string> arguments = {"-q"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    const ProgramRun spelt = run_program(QAXSCAN_PATH, arguments);
    EXPECT_EQ(spelt.out, platform_text(lines));
}

TEST(QaxScan, DamagedOnlyJsonAndQuiet) {
    const Collection c;
    const ProgramRun damaged = run_program(QAXSCAN_PATH, {"--damaged", "-q", "-j", "3", c.root.string()});
    EXPECT_EQ(damaged.out,
              platform_text(c.line(18, fs::path("b") / "C.QAX", c.data_crc_message) +
                            c.line(17, fs::path("b") / "deeper" / "cut.Qax", "File IO error. Short Read")));
    EXPECT_EQ(damaged.err, "");
    EXPECT_EQ(damaged.status, 1);

    const ProgramRun json = run_program(QAXSCAN_PATH, {"--json", "--jobs=1", c.path("a.qax"), c.path("z.qax")});
    std::string expected;
    for (const auto& [name, tracks] : {std::pair{"a.qax", 3}, std::pair{"z.qax", 1}}) {
        std::string escaped_path;
        for (const char ch : c.path(name)) {
            escaped_path += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        }
        expected += "{\"path\":\"" + escaped_path +
                    "\",\"status\":0,\"message\":\"\",\"reason\":\"\",\"tracks\":" + std::to_string(tracks) +
                    ",\"bytes\":" + std::to_string(fs::file_size(c.root / name)) + "}\n";
    }
    EXPECT_EQ(json.out, platform_text(expected));
    EXPECT_TRUE(json.err.starts_with("{\"checked\":2,\"ok\":2,\"damaged\":0,\"by_status\":{},\"not_archives\":0,"
                                     "\"unreadable\":0,\"unreadable_by_kind\":{},\"not_checked\":0,\"bytes\":"))
        << json.err;
    EXPECT_EQ(json.status, 0);
}

TEST(QaxScan, ReadsNulSeparatedPathsFromAList) {
    const Collection c;
    const fs::path list = c.directory.path / "list";
    const std::string paths = c.path("z.qax") + '\0' + c.path("b") + '\0' + c.path("missing.qax") + '\0';
    write_file(list, Bytes(paths.begin(), paths.end()));
    const ProgramRun run = run_program(QAXSCAN_PATH, {"--quiet", "--from", list.string()});
    EXPECT_EQ(run.out, platform_text(
                           c.line(18, fs::path("b") / "C.QAX", c.data_crc_message) +
                           c.line(17, fs::path("b") / "deeper" / "cut.Qax", "File IO error. Short Read") +
                           c.line(11, "missing.qax",
                                  "Can't open input file " + c.path("missing.qax") + " .\t" + file_not_found_reason()) +
                           c.line(0, "z.qax")));
    EXPECT_EQ(run.status, 1);

    const ProgramRun unreadable = run_program(QAXSCAN_PATH, {"--from", c.path("no-such-list")});
    EXPECT_EQ(unreadable.out, "");
    EXPECT_TRUE(unreadable.err.starts_with("QaxScan: the list " + c.path("no-such-list") + " cannot be read: "))
        << unreadable.err;
    EXPECT_EQ(unreadable.status, 2);
}

struct UsageCase {
    std::vector<std::string> arguments;
    const char* problem;  // the first line on standard error
};

TEST(QaxScan, UsageErrorsNameTheProblemAndEveryOption) {
    const UsageCase cases[] = {
        {{}, "no archive or directory given"},
        {{"--frobnicate", "x"}, "unknown option --frobnicate"},
        {{"-j", "0", "x"}, "the number of jobs must be 1 to 1024, not '0'"},
        {{"-j", "2x", "x"}, "the number of jobs must be 1 to 1024, not '2x'"},
        {{"--jobs=1025", "x"}, "the number of jobs must be 1 to 1024, not '1025'"},
        {{"x", "--from"}, "option --from needs a value"},
        {{"--json=yes", "x"}, "option --json takes no value"},
        {{"--compare=old", "--duplicates", "x"}, "--compare and --duplicates cannot be given together"},
        {{"--catalog", "--compare", "old", "x"}, "--compare and --catalog cannot be given together"},
        {{"--compare=", "x"}, "option --compare needs the name of a catalogue"},
    };
    const ProgramRun help = run_program(QAXSCAN_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* option : {"--jobs", "--from", "--damaged", "--json", "--quiet", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    for (const UsageCase& c : cases) {
        const ProgramRun run = run_program(QAXSCAN_PATH, c.arguments);
        EXPECT_EQ(run.status, 2) << c.problem;
        EXPECT_EQ(run.out, "") << c.problem;
        EXPECT_EQ(run.err, platform_text(std::string("QaxScan: ") + c.problem + "\n") + help.out) << c.problem;
    }
    const ProgramRun version = run_program(QAXSCAN_PATH, {"--version"});
    EXPECT_EQ(version.out, platform_text("QaxScan 1.03\n"));
    EXPECT_EQ(version.status, 0);
}

TEST(QaxScan, AllIntactOrNothingFoundIsStatusZero) {
    const Collection c;
    fs::create_directory(c.directory.path / "empty");
    const ProgramRun ok = run_program(QAXSCAN_PATH, {"-q", c.path("a.qax"), c.path("z.qax"), c.path("a.qax")});
    EXPECT_EQ(ok.out, platform_text(c.line(0, "a.qax") + c.line(0, "z.qax")));
    EXPECT_EQ(ok.status, 0);
    const ProgramRun empty = run_program(QAXSCAN_PATH, {path_text(c.directory.path / "empty")});
    EXPECT_EQ(empty.out, "");
    EXPECT_TRUE(empty.err.starts_with("QaxScan: 0 archives checked, 0 OK, 0 damaged, 0 bytes read in ")) << empty.err;
    EXPECT_EQ(empty.status, 0);
}

// Where many paths of a list name entries of one folder, their kinds may come from
// reading the folder once: the lines are those of the same paths looked up one by
// one (each folder's paths apart in the list), whatever else the folder holds, and
// names that lead nowhere, a hard link and, on POSIX, a FIFO and links (one to an
// empty folder, searched) are told as a look at each tells them.
TEST(QaxScan, PathsOfOneFolderGiveOneAnswerTogetherInAListAndApart) {
    TemporaryDirectory directory;
    const fs::path many = directory.path / "many";
    const fs::path other = directory.path / "other";
    fs::create_directories(many / "sub");
    fs::create_directories(other);
    const auto in_many = [&](const fs::path& name) { return (many / name).string(); };
    std::vector<std::string> listed_in_many;
    std::vector<std::string> listed_in_other;
    std::string lines;
    for (int number = 0; number < 20; ++number) {
        const std::string name = formatted("a%02d.qax", number);
        write_file(many / name, intact_archive(static_cast<std::size_t>(1 + number % 3)));
        write_file(other / name, intact_archive(1));
        listed_in_many.push_back(in_many(name));
        listed_in_other.push_back((other / name).string());
        lines += "0\t" + in_many(name) + "\n";
    }
    fs::create_hard_link(many / "a00.qax", many / "hard.qax");
    write_file(many / "sub" / "x.qax", intact_archive(1));
    const auto unopened = [&](const char* name) {
        return "11\t" + in_many(name) + "\tCan't open input file " + in_many(name) + " .\t" + file_not_found_reason() +
               "\n";
    };
    std::vector<const char*> odd_names = {"gone.qax", "hard.qax", "sub"};
#ifndef _WIN32
    fs::create_symlink("a01.qax", many / "link.qax");
    fs::create_symlink("nowhere.qax", many / "dangling.qax");
    fs::create_directory(directory.path / "empty");
    fs::create_directory_symlink("../empty", many / "empty.qax");
    ASSERT_EQ(mkfifo((many / "fifo.qax").c_str(), 0600), 0);
    odd_names.insert(odd_names.end(), {"dangling.qax", "empty.qax", "fifo.qax", "link.qax"});
    lines += unopened("dangling.qax") + "11\t" + in_many("fifo.qax") + "\tNot a regular file, not opened.\n";
#endif
    lines += unopened("gone.qax") + "0\t" + in_many("hard.qax") + "\n";
#ifndef _WIN32
    lines += "0\t" + in_many("link.qax") + "\n";
#endif
    lines += "0\t" + (many / "sub" / "x.qax").string() + "\n";
    for (const std::string& path : listed_in_other) {
        lines += "0\t" + path + "\n";
    }
    for (const char* name : odd_names) {
        listed_in_many.push_back(in_many(name));
    }
    // The paths of many one after another, and each between two of other.
    std::string together;
    std::string apart;
    for (std::size_t at = 0; at < listed_in_many.size(); ++at) {
        together += listed_in_many[at] + '\0';
        apart += listed_in_many[at] + '\0' + (at < listed_in_other.size() ? listed_in_other[at] + '\0' : "");
    }
    for (const std::string& path : listed_in_other) {
        together += path + '\0';
    }
    write_file(directory.path / "together", Bytes(together.begin(), together.end()));
    write_file(directory.path / "apart", Bytes(apart.begin(), apart.end()));
    for (const bool crowded : {false, true}) {
        if (crowded) {
            // Far more entries than paths listed in it: a look at each costs less.
            for (int number = 0; number < 300; ++number) {
                write_file(many / formatted("unlisted-%03d.txt", number), Bytes{'x'});
            }
        }
        std::string grouped;
        for (const char* list : {"together", "apart"}) {
            const std::string from = (directory.path / list).string();
            const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", "--from", from});
            EXPECT_EQ(run.out, platform_text(lines)) << list << (crowded ? ", crowded" : "");
            EXPECT_EQ(run.status, 1);
            // Two names of one file are one archive, whichever way each was looked at.
            const ProgramRun duplicates = run_program(QAXSCAN_PATH, {"-q", "--duplicates", "--from", from});
            if (grouped.empty()) {
                grouped = duplicates.out;
                std::string same_file = "\t";
                same_file += in_many("hard.qax") + "\t\t\t\t" + in_many("a00.qax") + "\n";
                EXPECT_NE(grouped.find(platform_text(same_file)), std::string::npos) << grouped;
            }
            EXPECT_EQ(duplicates.out, grouped) << list << (crowded ? ", crowded" : "");
        }
    }
}

#ifndef _WIN32

// Runs `command` in the shell, for what the program runner cannot set up, with
// QaxScan as $1 and `arguments` from $2 on.
ProgramRun run_in_shell(const std::string& command, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"-c", command, "sh", QAXSCAN_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_program("/bin/sh", words);
}

TEST(QaxScan, NamesThatWouldBreakALineStayOnOneLine) {
    TemporaryDirectory directory;
    const std::string names[] = {"new\nline.qax", "tab\there.qax", "bad\xff.qax", "caf\xc3\xa9.qax", "back\\slash.qax"};
    for (const std::string& name : names) {
        write_file(directory.path / name, intact_archive(1));
    }
    const std::string root = directory.path.string();
    const ProgramRun text = run_program(QAXSCAN_PATH, {"-q", root});
    EXPECT_EQ(text.out, "0\t" + root + "/back\\\\slash.qax\n0\t" + root + "/bad\\xff.qax\n0\t" + root +
                            "/caf\xc3\xa9.qax\n0\t" + root + "/new\\nline.qax\n0\t" + root + "/tab\\there.qax\n");
    const ProgramRun json = run_program(
        QAXSCAN_PATH, {"-q", "--json", "--damaged", root, root + "/gone\n.qax", root + "/gone\xff.qax"});
    std::string expected;
    for (const char* name : {"gone\\n.qax", "gone\\udcff.qax"}) {
        expected += "{\"path\":\"" + root + "/" + name + "\",\"status\":11,\"message\":\"Can't open input file " +
                    root + "/" + name + " .\",\"reason\":\"No such file or directory\",\"tracks\":0,\"bytes\":0}\n";
    }
    EXPECT_EQ(json.out, expected);
    const ProgramRun listed = run_in_shell("printf '%s\\0' \"$2\" \"$3\" | \"$1\" -q --from -",
                                           {root + "/new\nline.qax", root + "/bad\xff.qax"});
    EXPECT_EQ(listed.out, "0\t" + root + "/bad\\xff.qax\n0\t" + root + "/new\\nline.qax\n");
    EXPECT_EQ(listed.status, 0);
}

TEST(QaxScan, NeverFollowsALinkIntoADirectoryAndOpensOnlyFiles) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "disks";
    fs::create_directories(root / "sub");
    write_file(root / "sub" / "real.qax", intact_archive(1));
    fs::create_directory_symlink("..", root / "sub" / "up");
    fs::create_directory_symlink(".", root / "sub" / "self.qax");
    fs::create_symlink("real.qax", root / "sub" / "link.qax");
    fs::create_symlink("nowhere.qax", root / "dangling.qax");
    fs::create_symlink("loop.qax", root / "loop.qax");
    ASSERT_EQ(mkfifo((root / "fifo.qax").c_str(), 0600), 0);
    const std::string r = root.string();
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", r});
    EXPECT_EQ(run.out,
              "11\t" + r + "/dangling.qax\tCan't open input file " + r +
                  "/dangling.qax .\tNo such file or directory\n" + "11\t" + r +
                  "/fifo.qax\tNot a regular file, not opened.\n" + "11\t" + r + "/loop.qax\tCan't open input file " +
                  r + "/loop.qax .\tToo many levels of symbolic links\n" + "0\t" + r + "/sub/link.qax\n" + "0\t" + r +
                  "/sub/real.qax\n" + "11\t" + r + "/sub/self.qax\tSymbolic link to a directory, not followed.\n");
    EXPECT_EQ(run.status, 1);
    // A link given as a path leads wherever it leads.
    const ProgramRun given = run_program(QAXSCAN_PATH, {"-q", r + "/sub/self.qax"});
    EXPECT_EQ(given.out, "0\t" + r + "/sub/self.qax/link.qax\n0\t" + r + "/sub/self.qax/real.qax\n11\t" + r +
                             "/sub/self.qax/self.qax\tSymbolic link to a directory, not followed.\n");
}

// The superuser reads every file and directory, so it checks places it cannot read
// as the unprivileged user "nobody" (setpriv drops every privilege on the way).
TEST(QaxScan, UnreadablePlacesAreListedWithTheSystemsReasonAndTheRestChecked) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "disks";
    fs::create_directories(root / "locked");
    write_file(root / "locked" / "hidden.qax", intact_archive(1));
    write_file(root / "open.qax", intact_archive(1));
    write_file(root / "closed.qax", intact_archive(1));
    const UnprivilegedStart nobody = close_to_unprivileged_user(QAXSCAN_PATH, directory.path,
                                                                {root / "locked", root / "closed.qax"});
    if (!nobody.possible) {
        GTEST_SKIP() << nobody.why_not;
    }
    const std::string r = root.string();
    const std::string closed = r + "/closed.qax";
    const std::string unopened = "Can't open input file " + closed + " .";
    const std::string unread = "Can't read directory: Permission denied.";
    const std::pair<const char*, std::string> forms[] = {
        {"", "11\t" + closed + "\t" + unopened + "\tPermission denied\n11\t" + r + "/locked\t" + unread + "\n0\t" + r +
                 "/open.qax\n"},
        {"--json --damaged", "{\"path\":\"" + closed + "\",\"status\":11,\"message\":\"" + unopened +
                                 "\",\"reason\":\"Permission denied\",\"tracks\":0,\"bytes\":0}\n{\"path\":\"" + r +
                                 "/locked\",\"status\":11,\"message\":\"" + unread +
                                 "\",\"reason\":\"\",\"tracks\":0,\"bytes\":0}\n"},
        {"--csv --damaged", "path,status,message,reason,tracks,bytes\r\n" + closed + ",11," + unopened +
                                ",Permission denied,0,0\r\n" + r + "/locked,11," + unread + ",,0,0\r\n"},
    };
    for (const auto& [options, expected] : forms) {
        const ProgramRun run = run_in_shell(nobody.command + "\"$1\" -q " + options + " \"$2\"", {r});
        EXPECT_EQ(run.out, expected) << options;
        EXPECT_EQ(run.err, "") << options;
        EXPECT_EQ(run.status, 1) << options;
    }
    fs::permissions(root / "locked", fs::perms::owner_all);
}

struct OutputFailureCase {
    std::string redirection;  // of standard output, in the shell
    const char* options;
    bool damaged;  // whether the collection holds damaged archives
    int status;
    const char* err;  // the start of standard error
};

TEST(QaxScan, OutputThatCannotBeWrittenIsStatusTwoWhateverTheVerdicts) {
    const char* full = always_full_device();
    const std::string to_full = full != nullptr ? std::string("> ") + full : "";
    const OutputFailureCase cases[] = {
        {to_full, "", true, 2, "QaxScan: standard output could not be written: No space left on device\n"},
        {to_full, "", false, 2, "QaxScan: standard output could not be written: No space left on device\n"},
        {">&-", "", true, 2, "QaxScan: standard output could not be written: Bad file descriptor\n"},
        {">&-", "--help", false, 2, "QaxScan: standard output could not be written: Bad file descriptor\n"},
        // Nothing to write, so nothing fails.
        {to_full, "--damaged", false, 0, "QaxScan: 2 archives checked, 2 OK, 0 damaged, "},
    };
    const Collection c;
    for (const OutputFailureCase& failure : cases) {
        if (failure.redirection.empty()) {
            continue;  // no device that is always full on this system
        }
        const std::vector<std::string> paths = failure.damaged ? std::vector<std::string>{c.root.string()}
                                                               : std::vector{c.path("a.qax"), c.path("z.qax")};
        const ProgramRun run = run_in_shell(
            std::string("program=$1; shift; exec \"$program\" ") + failure.options + " \"$@\" " + failure.redirection,
            paths);
        EXPECT_EQ(run.status, failure.status) << failure.redirection << " " << failure.options;
        EXPECT_TRUE(run.err.starts_with(failure.err)) << run.err;
        if (failure.status == 2) {
            EXPECT_EQ(run.err, failure.err);
        }
    }
}

#endif

#ifdef _WIN32
// The name of each folder of the deep tree, and the tree's depth: 5,000 characters
// of folders, past MAX_PATH and, under Wine, past the host's longest path.
constexpr const char* DEEP_FOLDER = "deeper-in";
constexpr int DEEP_LEVELS = 500;

// Moves the tree `tree` one folder DEEP_FOLDER down, within a new folder of its own
// name, or (`up`) its one folder up in its place: a tree grows and shrinks so while
// no path the test names is long.
void move_tree(const fs::path& tree, bool up) {
    const fs::path moved = tree.parent_path() / "moved";
    if (up) {
        fs::rename(tree / DEEP_FOLDER, moved);
        fs::remove(tree);
    } else {
        fs::create_directory(moved);
        fs::rename(tree, moved / DEEP_FOLDER);
    }
    fs::rename(moved, tree);
}

// The walk opens each folder in the one above and each check its archive in its
// folder, so the archive at the bottom is checked and its line gives the whole path.
TEST(QaxScan, ATreeDeeperThanTheLongestPathIsSearchedToTheBottom) {
    TemporaryDirectory directory;
    const fs::path tree = directory.path / "deep";
    fs::create_directory(tree);
    write_file(tree / "x.qax", intact_archive(1));
    std::string bottom = tree.string();
    for (int level = 0; level < DEEP_LEVELS; ++level) {
        move_tree(tree, false);
        bottom += std::string("\\") + DEEP_FOLDER;
    }
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", tree.string()});
    EXPECT_EQ(run.out, platform_text("0\t" + bottom + "\\x.qax\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // So is the archive given whole in a list.
    const fs::path list = directory.path / "list";
    const std::string listed = bottom + "\\x.qax";
    write_file(list, Bytes(listed.begin(), listed.end()));
    EXPECT_EQ(run_program(QAXSCAN_PATH, {"-q", "--from", list.string()}).out, platform_text("0\t" + listed + "\n"));
    for (int level = 0; level < DEEP_LEVELS; ++level) {
        move_tree(tree, true);
    }
}
#endif

}  // namespace
