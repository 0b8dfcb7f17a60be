// SPDX-License-Identifier: MIT
// Files that are no archive, names no one would type, and archives at the far edges
// of size and count, given to both built programs: neither may crash, hang, write to
// standard error or call a damaged file OK. Whole outputs compared byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "five_gib_archive.h"
#include "program_runner.h"
#include "test_vocabulary.h"

namespace {

namespace fs = std::filesystem;

// The creation time of typical_info_header() under TZ=GMT0, which the tests set.
constexpr const char* TYPICAL_CREATED = "Mon Jul 01 12:00:00 1991\n";

constexpr const char* NOT_AN_ARCHIVE = " Can't find Info Header. Invalid QAX Archive.\n\n";

// The expected texts below are put together from their columns here rather than
// through printf formats, so that they share nothing with the programs' own.

// `text` with blanks before it up to `width` characters; whole when it is longer.
std::string right_aligned(const std::string& text, std::size_t width) {
    return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

// The four upper-case hexadecimal digits of `value`.
std::string hex4(std::uint16_t value) {
    std::string digits;
    for (const int shift : {12, 8, 4, 0}) {
        digits += "0123456789ABCDEF"[(value >> shift) & 0xF];
    }
    return digits;
}

// A 16-bit field shown as a signed number.
std::string signed_text(std::uint16_t value) { return std::to_string(static_cast<std::int16_t>(value)); }

// QaxInfo's whole output for an archive with typical_info_header() named `name`, of
// `size` bytes, whose listing shows `rows`.
std::string qaxinfo_output(const std::string& name, std::uint64_t size, const std::string& rows) {
    std::string report = banner("QaxInfo") + " File: " + name + "  Size: " + std::to_string(size) +
                         "  Created: " + TYPICAL_CREATED;
    for (const char* line : TYPICAL_REPORT_BODY) {
        report += line + std::string("\n");
    }
    return report + " Info Header CRC: " + hex4(info_header_crc(typical_info_header())) + "\n\n" + LISTING_HEADING +
           rows + "\n\n";
}

// QaxCheck's progress line for track `number`: at least two digits, a sign counting as one.
std::string progress(const std::string& name, std::int16_t number) {
    return " Testing file " + name + " ... " + (number >= 0 && number < 10 ? "0" : "") + std::to_string(number) + "\r";
}

std::string ok_line(const std::string& name) { return " File " + name + " is OK!" + std::string(33, ' ') + "\n\n"; }

// The listing row of an intact track made by make_track (Cmode 3, MEDIUM).
std::string listing_row(const TrackHeader& header) {
    return "  " + right_aligned(std::to_string(header.track_number), 2) + "     " +
           right_aligned(signed_text(header.Plength), 5) + "    " + right_aligned(signed_text(header.Ulength), 5) +
           "   " + right_aligned("MEDIUM", 6) + "  " + hex4(header.USUM) + "  " + hex4(header.HCRC) + "  " +
           hex4(header.DCRC) + "\n";
}

// What both programs print for intact `tracks`: QaxCheck's progress lines and
// QaxInfo's listing rows.
struct TrackTexts {
    std::string progress;
    std::string rows;
};

TrackTexts texts_of(const std::vector<TrackRecord>& tracks, const std::string& name) {
    TrackTexts texts;
    for (const TrackRecord& track : tracks) {
        texts.progress += progress(name, track.header.track_number);
        texts.rows += listing_row(with_right_crcs(track.header, track.packed));
    }
    return texts;
}

std::vector<TrackRecord> small_tracks(std::size_t count) {
    std::vector<TrackRecord> tracks;
    for (std::size_t i = 0; i < count; ++i) {
        tracks.push_back(
            make_track(static_cast<std::int16_t>(i), pseudo_random_bytes(40 + i, static_cast<std::uint32_t>(i))));
    }
    return tracks;
}

class HostileFiles : public testing::Test {
protected:
    TemporaryDirectory directory;
    std::string name = (directory.path / "DISK.QAX").string();

    void SetUp() override { set_environment("TZ", "GMT0"); }
    void TearDown() override { set_environment("TZ", nullptr); }

    // Runs `program` on `argument` and checks its whole output and status. Outputs run
    // to megabytes here, so a difference is reported by where it starts.
    // Where the system says how much memory the run held, that stays within
    // PEAK_MEMORY_BOUND too, whatever the file.
    static void expect_run(const char* program, const std::string& argument, const std::string& output, int status) {
#ifdef QAX_PEAK_MEMORY_MEASURED
        const MeasuredRun measured = run_measured_program(program, {argument});
        EXPECT_LE(measured.peak_memory, PEAK_MEMORY_BOUND) << program;
        const ProgramRun& result = measured.run;
#else
        const ProgramRun result = run_program(program, {argument});
#endif
        const std::string difference = output_difference(result.out, platform_text(output));
        EXPECT_TRUE(difference.empty()) << program << ": " << difference;
        EXPECT_EQ(result.status, status) << program;
        EXPECT_EQ(result.err, "") << program;
    }

    // Runs both programs on DISK.QAX, given without its extension.
    void expect_both(const std::string& qaxcheck_output, int qaxcheck_status, const std::string& qaxinfo_output_text) {
        const std::string argument = (directory.path / "DISK").string();
        expect_run(QAXCHECK_PATH, argument, banner("QaxCheck") + qaxcheck_output, qaxcheck_status);
        expect_run(QAXINFO_PATH, argument, qaxinfo_output_text, 0);
    }
};

// Files that hold no archive at all, whatever they are.
TEST_F(HostileFiles, NothingThatIsNoArchiveGetsPastTheFrontHalf) {
    struct Case {
        const char* what;
        std::function<std::string(const fs::path&)> make;  // makes the file, returns the argument
        std::string (*message)(const std::string& argument);
        int status;
    };
    const auto not_an_archive = [](const std::string&) { return std::string(NOT_AN_ARCHIVE); };
    const auto cannot_open = [](const std::string& argument) {
        return " Can't open input file " + argument + ".QAX .\n\n";
    };
    const std::vector<Case> cases = {
        {"an empty file",
         [](const fs::path& dir) {
             write_file(dir / "EMPTY.QAX", {});
             return (dir / "EMPTY").string();
         },
         not_an_archive, 12},
        // Opening a directory succeeds on some systems, but it holds no archive's bytes.
        {"a directory",
         [](const fs::path& dir) {
             fs::create_directory(dir / "FOLDER.QAX");
             return (dir / "FOLDER").string();
         },
         cannot_open, 11},
#ifndef _WIN32
        {"a name that leads to /dev/null",
         [](const fs::path& dir) {
             fs::create_symlink("/dev/null", dir / "NULL.QAX");
             return (dir / "NULL").string();
         },
         not_an_archive, 12},
        {"/dev/null itself, which completes to /dev/null.QAX", [](const fs::path&) { return std::string("/dev/null"); },
         cannot_open, 11},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string argument = c.make(directory.path);
        for (const char* program : {QAXCHECK_PATH, QAXINFO_PATH}) {
            expect_run(program, argument, banner(fs::path(program).stem().string()) + c.message(argument), c.status);
        }
    }
}

// Blanks, both kinds of quotes, bytes of UTF-8 and a byte that is no UTF-8 at all,
// in a path of about 4000 characters (each of its components within the 255 bytes
// that file systems allow): the archive opens and every message shows the whole name.
TEST_F(HostileFiles, NamesWithBlanksQuotesNonAsciiBytesAnd4000Characters) {
#ifdef _WIN32
    GTEST_SKIP() << "paths of 4000 characters and bytes that are no UTF-8 are POSIX names; "
                    "NamesOfAnyScriptWithBlanksQuotesAndBracketsIn4000Bytes holds those Windows can";
#else
    const std::string odd = " a b 'single' \"double\" \xC3\xA9\xE2\x82\xAC \xFF ";
    fs::path path = directory.path;
    while (path.string().size() < 3800) {
        path /= odd + std::string(200 - odd.size(), 'd');
    }
    fs::create_directories(path);
    path /= odd + std::string(4000 - path.string().size() - odd.size() - 5, 'f');
    const std::string completed = path.string() + ".QAX";
    ASSERT_EQ(completed.size(), 4000u);

    ArchiveImage image = typical_archive();
    image.tracks = small_tracks(2);
    const Bytes bytes = build_archive(image);
    write_file(completed, bytes);
    const TrackTexts texts = texts_of(image.tracks, completed);
    expect_run(QAXCHECK_PATH, path.string(), banner("QaxCheck") + texts.progress + ok_line(completed), 0);
    expect_run(QAXINFO_PATH, path.string(), qaxinfo_output(completed, bytes.size(), texts.rows), 0);

    // Too long a last component to open: the message still names it whole.
    const std::string missing = (directory.path / (odd + std::string(4000, 'n'))).string();
    for (const char* program : {QAXCHECK_PATH, QAXINFO_PATH}) {
        expect_run(program, missing,
                   banner(fs::path(program).stem().string()) + " Can't open input file " + missing + ".QAX .\n\n", 11);
    }
#endif
}

// What Windows can hold of the names above, in any code page: blanks, single
// quotes, accents whole and decomposed, Japanese, an emoji outside the 16-bit
// range and square brackets, in a path of about 4000 bytes of UTF-8 (Windows takes
// one past 260 characters after the prefix "\\?\"). Each arrives, opens and
// shows in UTF-8.
TEST_F(HostileFiles, NamesOfAnyScriptWithBlanksQuotesAndBracketsIn4000Bytes) {
    fs::path path = fs::absolute(directory.path).make_preferred();
#ifdef _WIN32
    path = fs::path(L"\\\\?\\" + path.wstring());
#endif
    const std::string odd = " a b 'single' caf\xC3\xA9 \xC3\xBC"
                            "ber \xE2\x82\xAC \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE9\x9B\x86 [a] ";
    while (utf8_name(path).size() < 3800) {
        path /= utf8_path(odd + std::string(200 - odd.size(), 'd'));
    }
    fs::create_directories(path);
    const std::string last = "disk \xF0\x9F\x8E\xAE e\xCC\x81te\xCC\x81 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ";
    path /= utf8_path(last + std::string(4000 - utf8_name(path).size() - 1 - last.size() - 4, 'f'));
    const std::string argument = utf8_name(path);
    const std::string completed = argument + ".QAX";
    ASSERT_EQ(completed.size(), 4000u);

    ArchiveImage image = typical_archive();
    image.tracks = small_tracks(2);
    const Bytes bytes = build_archive(image);
    write_file(utf8_path(completed), bytes);
    const TrackTexts texts = texts_of(image.tracks, completed);
    expect_run(QAXCHECK_PATH, argument, banner("QaxCheck") + texts.progress + ok_line(completed), 0);
    expect_run(QAXINFO_PATH, argument, qaxinfo_output(completed, bytes.size(), texts.rows), 0);

    const std::string missing = utf8_name(path.parent_path() / utf8_path("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE"));
    for (const char* program : {QAXCHECK_PATH, QAXINFO_PATH}) {
        expect_run(program, missing,
                   banner(fs::path(program).stem().string()) + " Can't open input file " + missing + ".QAX .\n\n", 11);
    }
}

// The archive of five_gib_archive.h, which its fixture writes once for both builds:
// positions past 4 GiB must be read and shown as they are, and however far the
// reader goes it holds a few megabytes, since the pages it has passed go back: of
// the runs that check that (see expect_run), the one that crosses many mapping windows.
TEST_F(HostileFiles, AnArchiveOf5GiB) {
#ifdef _WIN32
    GTEST_SKIP() << "a sparse file needs its own file-system call on Windows";
#else
    const std::string archive = FIVE_GIB_ARCHIVE_PATH;
    if (!fs::exists(archive)) {
        GTEST_SKIP() << "no sparse archive of 5 GiB at " << archive
                     << ": the file system does not keep files sparse, or its fixture did not run";
    }
    std::string expected_progress;
    std::string expected_rows;
    for (const TrackHeader& header : five_gib_archive_tracks()) {
        expected_progress += progress(archive, header.track_number);
        expected_rows += listing_row(header);
    }
    const std::string argument = archive.substr(0, archive.size() - 4);
    expect_run(QAXCHECK_PATH, argument, banner("QaxCheck") + expected_progress + ok_line(archive), 0);
    expect_run(QAXINFO_PATH, argument, qaxinfo_output(archive, FIVE_GIB_ARCHIVE_SIZE, expected_rows), 0);
#endif
}

TEST_F(HostileFiles, AnArchiveOf200000Tracks) {
    ArchiveImage image = typical_archive();
    for (std::uint32_t i = 0; i < 200000; ++i) {
        image.tracks.push_back(make_track(static_cast<std::int16_t>(i), Bytes{static_cast<unsigned char>(i)}));
    }
    write_file(name, build_archive(image));
    const TrackTexts texts = texts_of(image.tracks, name);
    expect_both(texts.progress + ok_line(name), 0, qaxinfo_output(name, fs::file_size(name), texts.rows));
}

// A last track that announces 65535 bytes of packed data where 41 follow.
TEST_F(HostileFiles, APlengthFarPastTheEndOfTheFile) {
    ArchiveImage image = typical_archive();
    image.tracks = small_tracks(2);
    TrackRecord& last = image.tracks[1];
    last.header.Plength = 65535;
    write_file(name, build_archive(image));
    const std::string rows = texts_of({image.tracks[0]}, name).rows +
                             listing_row(with_right_crcs(last.header, last.packed));
    expect_both(progress(name, 0) + " File IO error. Short Read\n\n", 17,
                qaxinfo_output(name, fs::file_size(name), rows));
}

// Fewer than 20 bytes after the last record are no track header, even when they
// begin like one: both programs end the walk there as at the end of the file.
TEST_F(HostileFiles, TrailingGarbageOfEveryLengthUpTo19) {
    ArchiveImage image = typical_archive();
    image.tracks = small_tracks(3);
    const TrackTexts texts = texts_of(image.tracks, name);
    const Bytes next_header = encode_track_header(with_right_crcs(make_track(3, Bytes(9)).header, Bytes(9)));
    for (std::size_t length = 1; length < TRACK_HEADER_SIZE; ++length) {
        SCOPED_TRACE(length);
        const Bytes like_a_header(next_header.begin(), next_header.begin() + static_cast<std::ptrdiff_t>(length));
        for (const Bytes& garbage : {like_a_header, pseudo_random_bytes(length, static_cast<std::uint32_t>(length))}) {
            image.trailing = garbage;
            write_file(name, build_archive(image));
            expect_both(texts.progress + ok_line(name), 0, qaxinfo_output(name, fs::file_size(name), texts.rows));
        }
    }
}

}  // namespace
