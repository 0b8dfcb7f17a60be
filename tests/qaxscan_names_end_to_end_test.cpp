// SPDX-License-Identifier: MIT
// Names in any script, whatever the system's code page: QaxScan finds, opens and
// lists them, QaxCheck and QaxInfo open and show them, all in UTF-8; QaxScan reads
// them from a UTF-8 list; and on Windows, where the shell leaves patterns to the
// program, QaxScan expands "*" and "?" as a Unix shell would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform_windows_text.h"
#endif

#include "archive_builder.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

// The archives of the collection, in the order QaxScan lists them (by their bytes).
const std::vector<std::string> NAMES = {
    "Game [a].qax",
    "Game a.qax",
    "caf\xC3\xA9.qax",
    "disk \xF0\x9F\x8E\xAE.qax",
    "\xC3\xBC"
    "ber.qax",
    "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE9\x9B\x86/x.qax",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.qax",
};

Bytes intact_archive() {
    ArchiveImage image = typical_archive();
    for (std::int16_t number = 0; number < 3; ++number) {
        image.tracks.push_back(make_track(number, pseudo_random_bytes(500, static_cast<std::uint32_t>(number))));
    }
    return build_archive(image);
}

// `text` with every `from` in it replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The Windows suite runs under the ANSI code page QAX_CODE_PAGE names (Wine takes it
// from the locale), so that these names are ones that code page cannot hold.
void expect_code_page_asked_for() {
#ifdef _WIN32
    if (const char* asked = std::getenv("QAX_CODE_PAGE")) {
        ASSERT_EQ(std::to_string(GetACP()), asked);
    }
#endif
}

struct NamedCollection {
    TemporaryDirectory directory;
    fs::path root = directory.path / "coll";
    NamedCollection() {
        expect_code_page_asked_for();
        fs::create_directories(root / utf8_path("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE9\x9B\x86"));
        for (const std::string& name : NAMES) {
            write_file(path_of(name), intact_archive());
        }
    }
    // The path of `name` (with "/" between folders) in the collection.
    fs::path path_of(const std::string& name) const { return (root / utf8_path(name)).make_preferred(); }
    std::string text_of(const std::string& name) const { return utf8_name(path_of(name)); }
    std::string lines(const std::vector<std::string>& names) const {
        std::string lines;
        for (const std::string& name : names) {
            lines += "0\t" + text_of(name) + "\n";
        }
        return lines;
    }
};

void expect_scan(const std::vector<std::string>& arguments, const std::string& lines, int status) {
    const ProgramRun run = run_program(QAXSCAN_PATH, arguments);
    EXPECT_EQ(run.out, platform_text(lines)) << arguments.back();
    EXPECT_EQ(run.status, status) << arguments.back();
}

TEST(NamesInAnyScript, EveryProgramFindsOpensAndShowsEachInUtf8) {
    const NamedCollection c;
    expect_scan({utf8_name(c.root)}, c.lines(NAMES), 0);

    // Each program's output for an archive named plainly, with the name in its place.
    const std::string plain = utf8_name(c.directory.path / "plain.qax");
    write_file(c.directory.path / "plain.qax", intact_archive());
    for (const char* program : {QAXCHECK_PATH, QAXINFO_PATH}) {
        const ProgramRun plain_run = run_program(program, {plain});
        ASSERT_EQ(plain_run.status, 0) << program;
        for (const std::string& name : NAMES) {
            const ProgramRun run = run_program(program, {c.text_of(name)});
            EXPECT_EQ(run.out, replaced(plain_run.out, plain, c.text_of(name))) << program << " " << name;
            EXPECT_EQ(run.status, 0) << program << " " << name;
        }
    }
}

// A folder or a file reached by paths that differ in their separators or in the
// letter case of a name, accents included (Windows finds names in any case): one
// place, one line, of the first path in byte order.
TEST(NamesInAnyScript, OnePlaceInAnySpellingIsListedOnce) {
#ifndef _WIN32
    GTEST_SKIP() << "names differ in letter case on POSIX file systems";
#else
    const NamedCollection c;
    const std::string folder = c.text_of("caf\xC3\xA9");
    const std::string upper = c.text_of("CAF\xC3\x89");
    fs::create_directories(c.path_of("caf\xC3\xA9"));
    write_file(c.path_of("caf\xC3\xA9/\xC3\xBC.qax"), intact_archive());
    write_file(c.path_of("caf\xC3\xA9/x.qax"), intact_archive());
    expect_scan({folder, folder + "/", folder + "\\", upper},
                "0\t" + upper + "\\x.qax\n0\t" + upper + "\\\xC3\xBC.qax\n", 0);
    expect_scan({folder + "\\\xC3\xBC.qax", upper + "\\\xC3\x9C.QAX", folder + "/\xC3\xBC.qax"},
                "0\t" + upper + "\\\xC3\x9C.QAX\n", 0);
#endif
}

// One tree gives its lines in one order on every platform: folder by folder, a
// separator before any character of a name, whichever separator the system uses.
TEST(NamesInAnyScript, OneTreeGivesItsLinesInOneOrderOnEveryPlatform) {
    const TemporaryDirectory directory;
    const fs::path tree = directory.path / "tree";
    fs::create_directories(tree / "sub");
    std::string lines;
    for (const char* name : {"sub.qax", "sub/x.qax", "subA.qax", "sub_x.qax"}) {
        const fs::path path = (tree / name).make_preferred();
        write_file(path, intact_archive());
        lines += "0\t" + utf8_name(path) + "\n";
    }
    expect_scan({utf8_name(tree)}, lines, 0);
}

TEST(NamesInAnyScript, QaxScanReadsThemFromAUtf8List) {
    const NamedCollection c;
    std::string list;
    for (const std::string& name : NAMES) {
        list += c.text_of(name) + '\0';
    }
    const fs::path list_path = c.directory.path / utf8_path("\xE4\xB8\x80\xE8\xA6\xA7 \xF0\x9F\x8E\xAE.txt");
    write_file(list_path, Bytes(list.begin(), list.end()));
    expect_scan({"--from", utf8_name(list_path)}, c.lines(NAMES), 0);
}

TEST(NamesInAnyScript, QaxScanComparesThemWithItsOwnCatalogueOfThem) {
    const NamedCollection c;
    const ProgramRun catalogue = run_program(QAXSCAN_PATH, {"-q", "--catalog", "--json", utf8_name(c.root)});
    ASSERT_EQ(catalogue.status, 0);
    const fs::path old = c.directory.path / utf8_path("\xE7\x9B\xAE\xE9\x8C\xB2 \xF0\x9F\x8E\xAE.json");
    write_file(old, Bytes(catalogue.out.begin(), catalogue.out.end()));
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", "--compare=" + utf8_name(old), utf8_name(c.root)});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Each pattern, written below the collection's folder, and the names QaxScan checks for it.
struct PatternCase {
    const char* pattern;
    std::vector<std::string> names;
};

TEST(NamesInAnyScript, QaxScanExpandsStarsAndQuestionMarksAsAUnixShell) {
#ifndef _WIN32
    GTEST_SKIP() << "the shell expands patterns before QaxScan starts";
#else
    const NamedCollection c;
    write_file(c.path_of(".hidden.qax"), intact_archive());
    const std::vector<std::string> top = {NAMES[0], NAMES[1], NAMES[2], NAMES[3], NAMES[4], NAMES[6]};
    const PatternCase cases[] = {
        {"*.qax", top},
        // No letter case tells names apart on Windows.
        {"*.QAX", top},
        // A bracket stands for itself.
        {"Game [a]*", {NAMES[0]}},
        // "?" is one character, of two bytes or of a surrogate pair.
        {"?ber.qax", {NAMES[4]}},
        {"disk ?.qax", {NAMES[3]}},
        {"*\\*.qax", {NAMES[5]}},
        {"\xE3\x82\xB2*/?.qax", {NAMES[5]}},
        {".*", {".hidden.qax"}},
    };
    for (const PatternCase& test : cases) {
        expect_scan({c.text_of(test.pattern)}, c.lines(test.names), 0);
    }
    // A "/" separates folders as "\\" does, and stays as it was typed.
    const std::string folder = utf8_name(c.root);
    expect_scan({folder + "/\xE3\x82\xB2*/?.qax"},
                "0\t" + folder + "/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE9\x9B\x86/x.qax\n", 0);
    // A pattern that matches nothing is a path as it is, and so are the words of
    // QaxCheck and QaxInfo, which check one archive.
    const std::string none = c.text_of("*.zip");
    expect_scan(
        {none},
        "11\t" + none + "\tCan't open input file " + none + " .\t" + system_error_text(ERROR_INVALID_NAME) + "\n", 1);
    const std::string all = c.text_of("*.qax");
    for (const char* program : {QAXCHECK_PATH, QAXINFO_PATH}) {
        const ProgramRun run = run_program(program, {all});
        EXPECT_EQ(run.out, platform_text(banner(fs::path(program).stem().string()) + " Can't open input file " + all +
                                         " .\n\n"));
        EXPECT_EQ(run.status, 11);
    }
#endif
}

}  // namespace
