// SPDX-License-Identifier: MIT
// QaxInfo's report and track listing, run as the built program on archives written
// by the test builder; whole outputs compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "program_runner.h"
#include "test_vocabulary.h"

namespace {

// The creation time of typical_info_header() under TZ=PST8PDT, which the tests set.
constexpr const char* TYPICAL_CREATED = "Mon Jul 01 05:00:00 1991";

// A line of the typical report and what it becomes; nullptr when it is left out.
struct LineChange {
    // The whole line without its line end, matched exactly, so the leading blank and any trailing
    // one count: the typical General Info line ends in a blank.
    std::string line;
    // Not owned: the text has to outlive the call to expected_output. The tables use literals, and
    // ShowsTheNameOfEveryCode keeps its string alive across the call.
    const char* becomes;
};

// Everything QaxInfo prints for an archive named `name` of `size` bytes whose
// information header is `info`, when the report differs from the typical one by
// `changes`, the listing shows `rows` and the creation time shows as `created`.
std::string expected_output(const std::string& name, std::int64_t size, const InfoHeader& info,
                            const std::vector<LineChange>& changes, const std::string& rows,
                            const std::string& created = TYPICAL_CREATED) {
    std::vector<std::string> body(std::begin(TYPICAL_REPORT_BODY), std::end(TYPICAL_REPORT_BODY));
    // The file line goes first and the CRC line last, both before the changes are applied, so that
    // a case can name them like any other line.
    body.insert(body.begin(), " File: " + name + "  Size: " + std::to_string(size) + "  Created: " + created);
    // Computed from the header under test, because a change to a field it covers alters the CRC
    // too. Cases therefore list just the lines their field shows in.
    body.push_back(formatted(" Info Header CRC: %04X", unsigned{info_header_crc(info)}));
    for (const LineChange& change : changes) {
        auto line = std::find(body.begin(), body.end(), change.line);
        // A change that matches nothing is a mistake in the case itself. ADD_FAILURE records it
        // without leaving the function, which returns a value and so could not use a fatal
        // assertion, and the loop goes on without touching the end iterator.
        if (line == body.end()) {
            ADD_FAILURE() << "no line \"" << change.line << "\" in the expected report";
            continue;
        }
        if (change.becomes != nullptr) {
            *line = change.becomes;
        } else {
            // The iterator is invalid after this, which does no harm since the next change
            // searches afresh.
            body.erase(line);
        }
    }
    std::string text = banner("QaxInfo");
    for (const std::string& line : body) {
        text += line + "\n";
    }
    // One empty line parts the report from the listing. Each row brings its own line end, so with
    // no rows the heading is followed directly by the two closing line ends.
    return text + "\n" + LISTING_HEADING + rows + "\n\n";
}

class QaxInfoRun : public testing::Test {
protected:
    // Declared before the name below, whose initializer reads it; members are initialized in the
    // order of their declaration.
    TemporaryDirectory directory;
    // The path as the report has to print it. The program is given the same path without ".QAX",
    // so a match also shows that it added the extension.
    std::string name = (directory.path / "DISK.QAX").string();

    // Runs before each test, so a zone that one test sets does not reach the next. In July PST8PDT
    // is on daylight time, 7 hours behind UTC: 12:00 UTC shows as 05:00.
    void SetUp() override { set_environment("TZ", "PST8PDT"); }

    // Runs QaxInfo on `bytes` written as DISK.QAX and given without its extension.
    ProgramRun run_on(const Bytes& bytes) {
        write_file(name, bytes);
        return run();
    }

    // Separate from run_on so that a test can alter the file between writing it and running the
    // program. Anything on the error stream fails the test, whichever test calls it.
    ProgramRun run() {
        ProgramRun result = run_program(QAXINFO_PATH, {(directory.path / "DISK").string()});
        EXPECT_EQ(result.err, "");
        return result;
    }

    // Runs QaxInfo on an archive with `info` and no track records and checks its whole output.
    void expect_report(const InfoHeader& info, const std::vector<LineChange>& changes) {
        ArchiveImage image;
        image.info = info;
        const Bytes bytes = build_archive(image);
        const ProgramRun result = run_on(bytes);
        // The expected text is built with plain newlines and turned into the platform's line ends
        // here, to be compared with the raw output.
        EXPECT_EQ(result.out, platform_text(expected_output(name, std::ssize(bytes), info, changes, "")));
        EXPECT_EQ(result.status, 0);
    }
};

// Sets `info_reserved0`, which only the CRC covers, so that the header's CRC is `crc`.
void give_info_crc(InfoHeader& info, std::uint16_t crc) {
    // Tries the values from 0 upward, and a match is the loop's one way out. Call it after the
    // other fields are set, since a later change to a covered field would give another CRC.
    for (info.info_reserved0 = 0; info_header_crc(info) != crc; ++info.info_reserved0) {
    }
}

struct ReportCase {
    const char* what;
    // Edits the typical header in place, before the archive is built and the expected CRC is
    // computed.
    std::function<void(InfoHeader&)> change;
    std::vector<LineChange> changes;
};

// Serials are stored complemented: 0xFFFFFFFE shows as 00000001, while a stored 0 shows as
// GENERIC. Speeds are hundredths, split by signed division: -750 gives -7 and remainder -50, hence
// "-7.-50". Creation seconds count as unsigned: all bits set is 4294967295, which is 71582788
// minutes and 15 seconds. Each flag name brings a trailing blank, and bits above the low four show
// nothing. The last case replaces its line with itself, which checks that the line is there.
const ReportCase REPORT_CASES[] = {
    {"the typical header", [](InfoHeader&) {}, {}},
    {"no serial",
     [](InfoHeader& i) { i.creator_serial = 0; },
     {{" Serial Number of Creator: 00012345", " Serial Number of Creator: GENERIC"}}},
    {"serial 1",
     [](InfoHeader& i) { i.creator_serial = 0xFFFFFFFE; },
     {{" Serial Number of Creator: 00012345", " Serial Number of Creator: 00000001"}}},
    {"serial 0 stored as its complement",
     [](InfoHeader& i) { i.creator_serial = 0xFFFFFFFF; },
     {{" Serial Number of Creator: 00012345", " Serial Number of Creator: 00000000"}}},
    {"serial with letters",
     [](InfoHeader& i) { i.creator_serial = ~std::uint32_t{0xABCDEF01}; },
     {{" Serial Number of Creator: 00012345", " Serial Number of Creator: ABCDEF01"}}},
    {"no CPU speed", [](InfoHeader& i) { i.cpu_speed = 0; }, {{" CPU Speed (Aprrox.): 7.16 Mhz", nullptr}}},
    {"CPU speed 750",
     [](InfoHeader& i) { i.cpu_speed = 750; },
     {{" CPU Speed (Aprrox.): 7.16 Mhz", " CPU Speed (Aprrox.): 7.50 Mhz"}}},
    {"CPU speed 333",
     [](InfoHeader& i) { i.cpu_speed = 333; },
     {{" CPU Speed (Aprrox.): 7.16 Mhz", " CPU Speed (Aprrox.): 3.33 Mhz"}}},
    {"CPU speed 5",
     [](InfoHeader& i) { i.cpu_speed = 5; },
     {{" CPU Speed (Aprrox.): 7.16 Mhz", " CPU Speed (Aprrox.): 0.05 Mhz"}}},
    {"CPU speed -750",
     [](InfoHeader& i) { i.cpu_speed = -750; },
     {{" CPU Speed (Aprrox.): 7.16 Mhz", " CPU Speed (Aprrox.): -7.-50 Mhz"}}},
    {"CPU speed -700",
     [](InfoHeader& i) { i.cpu_speed = -700; },
     {{" CPU Speed (Aprrox.): 7.16 Mhz", " CPU Speed (Aprrox.): -7.00 Mhz"}}},
    {"time to create 59",
     [](InfoHeader& i) { i.create_seconds = 59; },
     {{" Time to Create Archive: 2 mins. 5 secs.", " Time to Create Archive: 0 mins. 59 secs."}}},
    {"time to create 2147483647",
     [](InfoHeader& i) { i.create_seconds = 2147483647; },
     {{" Time to Create Archive: 2 mins. 5 secs.", " Time to Create Archive: 35791394 mins. 7 secs."}}},
    {"time to create with all bits set",
     [](InfoHeader& i) { i.create_seconds = -1; },
     {{" Time to Create Archive: 2 mins. 5 secs.", " Time to Create Archive: 71582788 mins. 15 secs."}}},
    {"versions 120 and -5",
     [](InfoHeader& i) {
         i.creator_version = 120;
         // Versions are hundredths as well: 120 shows as 1.20, while -5 divides to 0 with
         // remainder -5 and shows as "0.-5". The next case swaps the roles, so both fields meet a
         // negative value.
         i.needed_version = -5;
     },
     {{" Version Number of Creator: 1.03", " Version Number of Creator: 1.20"},
      {" Version Needed to Extract: 1.00", " Version Needed to Extract: 0.-5"}}},
    {"versions -5 and 103",
     [](InfoHeader& i) {
         i.creator_version = -5;
         i.needed_version = 103;
     },
     {{" Version Number of Creator: 1.03", " Version Number of Creator: 0.-5"},
      {" Version Needed to Extract: 1.00", " Version Needed to Extract: 1.03"}}},
    {"no flags", [](InfoHeader& i) { i.general_info = 0; }, {{" General Info: NOZERO OPTIMIZED ", " General Info: "}}},
    {"flags 10",
     [](InfoHeader& i) { i.general_info = 10; },
     {{" General Info: NOZERO OPTIMIZED ", " General Info: ENCRYPTED BANNER "}}},
    {"all four flags",
     [](InfoHeader& i) { i.general_info = 15; },
     {{" General Info: NOZERO OPTIMIZED ", " General Info: NOZERO ENCRYPTED OPTIMIZED BANNER "}}},
    {"all bits but the low four",
     [](InfoHeader& i) { i.general_info = 0xFFFFFFF0; },
     {{" General Info: NOZERO OPTIMIZED ", " General Info: "}}},
    {"lowtrack -5",
     [](InfoHeader& i) { i.lowtrack = -5; },
     {{" Lowtrack in Archive: 00  Hightrack in Archive: 79", " Lowtrack in Archive: -5  Hightrack in Archive: 79"}}},
    {"track range 7 to 123",
     [](InfoHeader& i) {
         // Track numbers are padded to two digits but not cut to two: 7 shows as 07 and 123 keeps
         // its three digits.
         i.lowtrack = 7;
         i.hightrack = 123;
     },
     {{" Lowtrack in Archive: 00  Hightrack in Archive: 79", " Lowtrack in Archive: 07  Hightrack in Archive: 123"}}},
    {"negative and largest byte counts",
     [](InfoHeader& i) {
         // Shows that the counts print as signed 32-bit numbers; read as unsigned, this one would
         // show as 4294967295.
         i.packed_bytes = -1;
         i.unpacked_bytes = 2147483647;
     },
     {{" Packed Bytes: 512000  UnPacked Bytes: 901120", " Packed Bytes: -1  UnPacked Bytes: 2147483647"}}},
    {"info CRC with leading zeros and a letter",
     [](InfoHeader& i) { give_info_crc(i, 0x00AF); },
     {{" Info Header CRC: 00AF", " Info Header CRC: 00AF"}}},
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.what; }

class QaxInfoReport : public QaxInfoRun, public testing::WithParamInterface<ReportCase> {};

// The test names are made from `what`, and GoogleTest requires them to differ within a suite, so a
// new case needs a description of its own.
INSTANTIATE_TEST_SUITE_P(Cases, QaxInfoReport, testing::ValuesIn(REPORT_CASES),
                         [](const auto& test) { return test_name(test.param.what); });

TEST_P(QaxInfoReport, PrintsTheHeaderItems) {
    InfoHeader info = typical_info_header();
    GetParam().change(info);
    expect_report(info, GetParam().changes);
}

// One code field of the information header and the names it must show, code by code.
struct NameTable {
    const char* label;
    // A pointer to member lets one loop read and set a different field for each table. A field of
    // another type than 16 bits unsigned would not fit here.
    std::uint16_t InfoHeader::*code;
    // The position is the code, so the order matters and a name can't be left out of the middle.
    std::vector<const char*> names;
};

const NameTable NAME_TABLES[] = {
    {" Machine Used: ", &InfoHeader::machine_type, {"UNKNOWN", "AMIGA", "PC/CLONE", "ATARI ST", "MACINTOSH"}},
    {" Machine CPU: ",
     &InfoHeader::cpu_type,
     {"UNKNOWN", "68000", "68010", "68020", "68030", "68040", "68050", "8086", "8088", "80188", "80186", "80286",
      "80386SX", "80386", "80486", "80586"}},
    {" CPU Coprocessor: ",
     &InfoHeader::coprocessor_type,
     {"NONE", "68881", "68882", "8087", "80287", "80387SX", "80387"}},
    {" Disktype of Archive: ",
     &InfoHeader::disk_type,
     {"UNKNOWN", "AMIGA 1.0 OFS", "AMIGA 1.0 FFS", "MSDOS", "AMAX", "MAC"}},
    {" Compression Mode Used: ",
     &InfoHeader::compression_mode,
     {"NOCOMP", "SIMPLE", "QUICK", "MEDIUM", "DEEP", "TEST"}},
};

// Every code of every table shows its name; the first code past a table's end and
// the largest code show as "?" and the code.
TEST_F(QaxInfoRun, ShowsTheNameOfEveryCode) {
    for (const NameTable& table : NAME_TABLES) {
        const InfoHeader typical = typical_info_header();
        // Indexes the table with the typical header's own code, which therefore has to lie within
        // the table.
        const std::string typical_line = table.label + std::string(table.names[typical.*table.code]);
        std::vector<std::pair<unsigned, std::string>> shown;
        for (unsigned code = 0; code < table.names.size(); ++code) {
            shown.emplace_back(code, table.names[code]);
        }
        // A table of 5 names, codes 0 to 4, gets code 5 here and expects "?5".
        shown.emplace_back(static_cast<unsigned>(table.names.size()), "?" + std::to_string(table.names.size()));
        // Also tells unsigned printing from signed, which would show "?-1".
        shown.emplace_back(65535, "?65535");
        for (const auto& [code, text] : shown) {
            SCOPED_TRACE(table.label + std::to_string(code));
            // A fresh copy each time, so that one code at a time differs from the typical header.
            InfoHeader info = typical;
            info.*table.code = static_cast<std::uint16_t>(code);
            const std::string line = table.label + text;
            // For the typical code the line is replaced by itself, which still checks that it
            // appears.
            expect_report(info, {{typical_line, line.c_str()}});
        }
    }
}

TEST_F(QaxInfoRun, ShowsTheCreationTimeInTheZoneOfTz) {
    // One stored moment, 12:00 UTC, seen from four zones. In TZ a positive number lies west of
    // Greenwich, so ABC-12 is 12 hours ahead and carries the date into the next day. CET-1CEST is
    // 2 hours ahead in July because of daylight time. Without TZ the program shows 08:00, 4 hours
    // behind UTC.
    const struct {
        const char* tz;
        const char* created;
    } cases[] = {
        {nullptr, "Mon Jul 01 08:00:00 1991"},
        {"GMT0", "Mon Jul 01 12:00:00 1991"},
        {"CET-1CEST", "Mon Jul 01 14:00:00 1991"},
        {"ABC-12", "Tue Jul 02 00:00:00 1991"},
    };
    const Bytes bytes = build_archive(typical_archive());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz != nullptr ? c.tz : "TZ absent");
        // Replaces the zone from SetUp; the program started below inherits it.
        set_environment("TZ", c.tz);
        const ProgramRun result = run_on(bytes);
        EXPECT_EQ(result.out,
                  platform_text(expected_output(name, std::ssize(bytes), typical_info_header(), {}, "", c.created)));
        EXPECT_EQ(result.status, 0);
    }
}

// The size is the file's own, in 64 bits, whatever follows the track records; the
// sparse file takes next to no room on disk.
TEST_F(QaxInfoRun, ShowsASizeBeyond4GiB) {
    write_file(name, build_archive(typical_archive()));
    // 5 GiB. Cut to 32 bits it would show as 1073741824, so a narrow size can't pass unseen. The
    // added bytes read as zeros, which do not form a track record, so the listing stays empty.
    std::filesystem::resize_file(name, 5368709120);
    // Not run_on, which would write the file anew at its short size.
    const ProgramRun result = run();
    EXPECT_EQ(result.out, platform_text(expected_output(name, 5368709120, typical_info_header(), {}, "")));
    EXPECT_EQ(result.status, 0);
}

// A track record numbered `number` (USUM 0x1234 plus the number, Ulength 11264)
// with `packed_size` bytes of packed data and the check values HCRC 0xEEEE and
// DCRC 0xDDDD, which the listing shows and never checks.
TrackRecord listed_track(std::int16_t number, std::size_t packed_size, std::uint8_t cmode) {
    // Seeded with the track number, so a track's data is the same on every run.
    TrackRecord track = make_track(number, pseudo_random_bytes(packed_size, static_cast<std::uint32_t>(number)));
    track.header.Cmode = cmode;
    track.header.HCRC = 0xEEEE;
    track.header.DCRC = 0xDDDD;
    // With both flags off the builder keeps the check values set above instead of computing the
    // right ones, and the rows can then show fixed text.
    track.right_header_crc = false;
    track.right_data_crc = false;
    return track;
}

ArchiveImage archive_with(std::vector<TrackRecord> tracks, Bytes trailing = {}) {
    ArchiveImage image = typical_archive();
    image.tracks = std::move(tracks);
    image.trailing = std::move(trailing);
    return image;
}

struct ListingCase {
    const char* what;
    // A function rather than an image, so that an archive is built when its test runs and not when
    // the table is set up.
    std::function<ArchiveImage()> archive;
    const char* rows;
};

// The columns are track, Plength, Ulength, mode, USUM, HCRC and DCRC. The two lengths print as
// signed 16-bit numbers, and the track number has room for two digits: a third one pushes the rest
// of the row to the right.
const ListingCase LISTING_CASES[] = {
    {"no track records", [] { return archive_with({}); }, ""},
    {"the example row for track 5",
     [] {
         TrackRecord track = listed_track(5, 987, 2);
         track.header.Ulength = 512;
         // Three different values below 0x100 show both the padding to four digits and a mix-up of
         // columns: HCRC is listed before DCRC.
         track.header.USUM = 0xAB;
         track.header.DCRC = 0xCD;
         track.header.HCRC = 0xEF;
         return archive_with({track});
     },
     "   5       987      512    QUICK  00AB  00EF  00CD\n"},
    {"every compression mode and codes beyond the table",
     [] {
         std::vector<TrackRecord> tracks;
         for (const int cmode : {0, 1, 2, 3, 4, 5, 6, 17, 255}) {
             // The mode doubles as the track number, which also moves USUM: for 17 it is 0x1234 +
             // 0x11 = 0x1245.
             tracks.push_back(listed_track(static_cast<std::int16_t>(cmode), 100, static_cast<std::uint8_t>(cmode)));
         }
         return archive_with(tracks);
     },
     "   0       100    11264   NOCOMP  1234  EEEE  DDDD\n"
     "   1       100    11264   SIMPLE  1235  EEEE  DDDD\n"
     "   2       100    11264    QUICK  1236  EEEE  DDDD\n"
     "   3       100    11264   MEDIUM  1237  EEEE  DDDD\n"
     "   4       100    11264     DEEP  1238  EEEE  DDDD\n"
     "   5       100    11264     TEST  1239  EEEE  DDDD\n"
     "   6       100    11264       ?6  123A  EEEE  DDDD\n"
     "  17       100    11264      ?17  1245  EEEE  DDDD\n"
     "  255       100    11264     ?255  1333  EEEE  DDDD\n"},
    {"track number 0xFFFF, Ulength 0xFFFF and a three-digit track number",
     [] {
         TrackRecord minus_one = listed_track(-1, 10, 3);
         // The largest unsigned value, listed as -1. The track number -1 likewise takes USUM down
         // to 0x1233.
         minus_one.header.Ulength = 0xFFFF;
         return archive_with({minus_one, listed_track(123, 10, 3)});
     },
     "  -1        10       -1   MEDIUM  1233  EEEE  DDDD\n"
     "  123        10    11264   MEDIUM  12AF  EEEE  DDDD\n"},
    {"Plength 0 and then a track",
     [] {
         // With no packed data the next header follows at once, and an empty record must not end
         // the listing.
         return archive_with({listed_track(0, 0, 1), listed_track(1, 30, 1)});
     },
     "   0         0    11264   SIMPLE  1234  EEEE  DDDD\n"
     "   1        30    11264   SIMPLE  1235  EEEE  DDDD\n"},
    {"Plength 40000 and then a track",
     [] {
         // 40000 - 65536 = -25536 is what the row shows, yet the step to the next record has to
         // use 40000, or the second row would be missing.
         return archive_with({listed_track(0, 40000, 4), listed_track(1, 30, 4)});
     },
     "   0     -25536    11264     DEEP  1234  EEEE  DDDD\n"
     "   1        30    11264     DEEP  1235  EEEE  DDDD\n"},
    {"garbage after the last record",
     [] {
         Bytes garbage = pseudo_random_bytes(100, 99);
         // Fixing the first two bytes keeps the case from hanging on what the random data happens
         // to start with.
         garbage[0] = 'R';
         garbage[1] = 'T';
         return archive_with({listed_track(0, 30, 3)}, garbage);
     },
     "   0        30    11264   MEDIUM  1234  EEEE  DDDD\n"},
    {"partial header at the end",
     [] {
         const Bytes header = encode_track_header(listed_track(1, 30, 3).header);
         // One byte short of a header. What is there is a proper beginning, so it is the length
         // alone that must keep it out of the listing.
         return archive_with({listed_track(0, 30, 3)}, Bytes(header.begin(), header.begin() + TRACK_HEADER_SIZE - 1));
     },
     "   0        30    11264   MEDIUM  1234  EEEE  DDDD\n"},
    {"packed data cut short at the end",
     [] {
         TrackRecord cut = listed_track(1, 1000, 3);
         // The header claims 5000 bytes where 1000 follow. The record is listed all the same, with
         // the claimed length, because a row needs nothing but the header.
         cut.header.Plength = 5000;
         return archive_with({listed_track(0, 30, 3), cut});
     },
     "   0        30    11264   MEDIUM  1234  EEEE  DDDD\n"
     "   1      5000    11264   MEDIUM  1235  EEEE  DDDD\n"},
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.what; }

class QaxInfoListing : public QaxInfoRun, public testing::WithParamInterface<ListingCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, QaxInfoListing, testing::ValuesIn(LISTING_CASES),
                         [](const auto& test) { return test_name(test.param.what); });

TEST_P(QaxInfoListing, ListsEveryTrackRecord) {
    const Bytes bytes = build_archive(GetParam().archive());
    const ProgramRun result = run_on(bytes);
    EXPECT_EQ(result.out,
              platform_text(expected_output(name, std::ssize(bytes), typical_info_header(), {}, GetParam().rows)));
    // Garbage, a partial header and cut data end the listing quietly: the status is 0 for these
    // cases too.
    EXPECT_EQ(result.status, 0);
}

}  // namespace
