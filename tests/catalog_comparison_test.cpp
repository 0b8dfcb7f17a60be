// SPDX-License-Identifier: MIT
// A catalogue read back as QaxScan wrote it, every escape included, and compared
// with the scan it came from; and every line cut short refused, never misread.
#include "catalog_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "result_lines.h"

namespace {

// The scan's path where every path of these catalogues lies: they are relative.
const std::vector<std::string> WORKING_FOLDER = {"."};

const DiskKey KEY = {{0x10, 0x03, 0xc1, 0x18, 0x03, 0x40, 0x0e, 0xd6, 0x5b, 0xaf, 0xdd, 0x07, 0x32, 0x4d, 0x0e, 0xb0}};

struct Archive {
    std::string path;
    ScanVerdict verdict;
};

// Archives whose paths and messages hold every byte the escapes of each form treat
// apart: commas and quotes for CSV, tabs, line ends, backslashes, bytes that are not
// UTF-8, valid UTF-8, and a folder whose name starts like an escape.
std::vector<Archive> odd_archives() {
    const std::string paths[] = {
        "plain/a.qax",     "comma,and\"quote\".qax", "tab\there\nand\rthere.qax", "bad\xff\x01.qax",
        "caf\xc3\xa9.qax", "back\\slash.qax",        "new/x41/tracks.qax",        "unlisted.qax"};
    std::vector<Archive> archives;
    for (const std::string& path : paths) {
        ScanVerdict verdict{ExitStatus::ok, "", 80, 901120};
        verdict.listed = true;
        verdict.items = CatalogItems{typical_info_header(), 51234, 80};
        verdict.keyed = true;
        verdict.key = KEY;
        verdict.key.bytes[0] = static_cast<unsigned char>(archives.size());
        archives.push_back({path, verdict});
    }
    archives[1].verdict.status = ExitStatus::data_crc_error;
    archives[1].verdict.message = "Data CRC Error.  O:7E9A  N:8D23";
    archives.back().verdict = ScanVerdict{ExitStatus::cannot_open_archive, "Can't open input file \"x\"\t,\\.", 0, 0};
    archives.back().verdict.system_reason = "Denied,\t\"here\"\\";
    return archives;
}

// An intact archive of 80 tracks at `path`, of the disk whose key is KEY with its
// first byte `disk`.
Archive intact_archive(const char* path, unsigned char disk = KEY.bytes[0]) {
    Archive archive{path, ScanVerdict{ExitStatus::ok, "", 80, 901120}};
    archive.verdict.listed = true;
    archive.verdict.items = CatalogItems{typical_info_header(), 51234, 80};
    archive.verdict.keyed = true;
    archive.verdict.key = KEY;
    archive.verdict.key.bytes[0] = disk;
    return archive;
}

CatalogRecords scanned(const std::vector<Archive>& archives) {
    CatalogRecords records;
    for (const Archive& archive : archives) {
        add_scanned_record(records, archive.path, archive.verdict.status, archive.verdict.message,
                           archive.verdict.system_reason, archive.verdict.keyed ? &archive.verdict.key : nullptr,
                           archive.verdict.items.file_size, header_mark(archive.verdict), false, 0);
    }
    return records;
}

std::string catalogue_text(const std::vector<Archive>& archives, OutputForm form) {
    std::string text;
    if (form == OutputForm::csv) {
        append_csv_header(text, RowKind::catalog_result);
    }
    for (const Archive& archive : archives) {
        append_result_line(text, archive.path, archive.verdict, RowKind::catalog_result, form);
    }
    return text;
}

// What --compare writes, as text lines, of a scan of `now` against a catalogue of
// `then` in `form`, with the counts of the changes and their summary.
struct TextChanges {
    std::string rows;
    ChangeCounts counts;
    std::string summary;
};
TextChanges text_changes(const std::vector<Archive>& then, OutputForm form, const std::vector<Archive>& now,
                         bool damaged_only = false) {
    CatalogRecords current = scanned(now);
    TextChanges changes;
    std::string error;
    EXPECT_TRUE(changes_since_catalog(catalogue_text(then, form), current, WORKING_FOLDER, OutputForm::text,
                                      damaged_only, changes.rows, changes.counts, error))
        << error;
    append_change_counts(changes.summary, changes.counts);
    return changes;
}

TEST(CatalogComparison, ACatalogueReadBackMatchesTheScanItCameFromInEachForm) {
    const std::vector<Archive> archives = odd_archives();
    for (const OutputForm form : {OutputForm::json, OutputForm::csv}) {
        CatalogRecords current = scanned(archives);
        std::string rows;
        ChangeCounts counts;
        std::string error;
        ASSERT_TRUE(changes_since_catalog(catalogue_text(archives, form), current, WORKING_FOLDER, OutputForm::json,
                                          false, rows, counts, error))
            << error;
        EXPECT_EQ(rows, "");
        EXPECT_EQ(counts.unchanged, archives.size());
    }
}

// The name with a tab, a line feed and a carriage return in JSON. Where a backslash
// separates folders no name holds them, and a text's backslashes are taken as they are.
#ifdef _WIN32
const std::string ODD_NAME = "tab\\\\there\\\\nand\\\\rthere.qax";
#else
const std::string ODD_NAME = "tab\\there\\nand\\rthere.qax";
#endif

TEST(CatalogComparison, ChangedTextsShowAsTheCatalogueWroteThem) {
    std::vector<Archive> archives = odd_archives();
    const std::string text = catalogue_text(archives, OutputForm::csv);
    archives[1].verdict.message = "Data CRC Error.  O:7E9A  N:8D24";
    archives[2].path = "elsewhere/tab\there\nand\rthere.qax";
    CatalogRecords current = scanned(archives);
    std::string rows;
    ChangeCounts counts;
    std::string error;
    ASSERT_TRUE(changes_since_catalog(text, current, WORKING_FOLDER, OutputForm::json, false, rows, counts, error))
        << error;
    EXPECT_EQ(rows,
              "{\"change\":\"other-fault\",\"path\":\"comma,and\\\"quote\\\".qax\",\"status\":18,\"message\":\"Data "
              "CRC Error.  O:7E9A  N:8D24\",\"old_status\":18,\"old_message\":\"Data CRC Error.  O:7E9A  N:8D23\"}\n"
              "{\"change\":\"moved\",\"path\":\"elsewhere/" +
                  ODD_NAME +
                  "\",\"status\":0,\"message\":\"\","
                  "\"old_status\":0,\"old_message\":\"\",\"old_path\":\"" +
                  ODD_NAME + "\"}\n");
}

// A catalogue written on Windows names the archive in its message with a backslash:
// the same fault as a scan here gives, not another.
TEST(CatalogComparison, AMessageWithTheOtherSystemsSeparatorIsTheSameFault) {
    const ScanVerdict then{ExitStatus::cannot_open_archive, "Can't open input file disks\\x.qax .", 0, 0};
    const ScanVerdict now{ExitStatus::cannot_open_archive, "Can't open input file disks/x.qax .", 0, 0};
    CatalogRecords current = scanned({{"disks/x.qax", now}});
    std::string rows;
    ChangeCounts counts;
    std::string error;
    ASSERT_TRUE(changes_since_catalog(catalogue_text({{"disks\\x.qax", then}}, OutputForm::csv), current,
                                      WORKING_FOLDER, OutputForm::text, false, rows, counts, error))
        << error;
    EXPECT_EQ(rows, "");
    EXPECT_EQ(counts.unchanged, 1U);
}

// The system's reasons stand after every other field, and two systems' words for one
// fault are no change. A catalogue written before there were reasons has none to show.
TEST(CatalogComparison, ReasonsShowLastAndDecideNothingInAnyCatalogue) {
    const auto unopened = [](const char* path, const char* reason) {
        ScanVerdict verdict{ExitStatus::cannot_open_archive, std::string("Can't open input file ") + path + " .", 0, 0};
        verdict.system_reason = reason;
        return Archive{path, verdict};
    };
    Archive intact{"c.qax", ScanVerdict{ExitStatus::ok, "", 80, 901120}};
    intact.verdict.listed = true;
    intact.verdict.items = CatalogItems{typical_info_header(), 51234, 80};
    intact.verdict.keyed = true;
    intact.verdict.key = KEY;
    const std::vector<Archive> then = {unopened("a.qax", "Permission denied"), unopened("b.qax", "Denied, \"here\""),
                                       intact};
    std::vector<Archive> then_without_reasons = then;
    for (Archive& archive : then_without_reasons) {
        archive.verdict.system_reason.clear();
    }
    // What a catalogue of before reasons holds: no reason member, no reason column.
    std::string old_json = catalogue_text(then_without_reasons, OutputForm::json);
    for (std::size_t at; (at = old_json.find(",\"reason\":\"\"")) != std::string::npos;) {
        old_json.erase(at, 12);
    }
    std::string old_csv;
    const std::string csv = catalogue_text(then_without_reasons, OutputForm::csv);
    for (std::size_t start = 0; start < csv.size();) {
        const std::size_t end = csv.find('\n', start) + 1;
        const std::string row = csv.substr(start, end - start);
        std::size_t fourth = 0;
        for (int cell = 0; cell < 3; ++cell) {
            fourth = row.find(',', fourth) + 1;
        }
        old_csv += row.substr(0, fourth) + row.substr(row.find(',', fourth) + 1);
        start = end;
    }
    ASSERT_EQ(old_csv.substr(0, 30), "path,status,message,tracks,byt");

    const std::vector<Archive> now = {unopened("a.qax", "Access is denied"), unopened("c.qax", "Permission denied"),
                                      unopened("d.qax", "No such file or directory")};
    const std::string now_damaged = "now-damaged\t11\tc.qax\tCan't open input file c.qax .\t0\t\t\tPermission denied\n";
    const std::string added = "new\t11\td.qax\tCan't open input file d.qax .\t\t\t\tNo such file or directory\n";
    const std::string missing = "missing\t\tb.qax\t\t11\tCan't open input file b.qax .";
    const std::pair<std::string, std::string> cases[] = {
        {catalogue_text(then, OutputForm::json), missing + "\t\t\tDenied, \"here\"\n" + now_damaged + added},
        {catalogue_text(then, OutputForm::csv), missing + "\t\t\tDenied, \"here\"\n" + now_damaged + added},
        {old_json, missing + "\n" + now_damaged + added},
        {old_csv, missing + "\n" + now_damaged + added},
    };
    for (const auto& [catalogue, expected] : cases) {
        CatalogRecords current = scanned(now);
        std::string rows;
        ChangeCounts counts;
        std::string error;
        ASSERT_TRUE(
            changes_since_catalog(catalogue, current, WORKING_FOLDER, OutputForm::text, false, rows, counts, error))
            << error << "\n"
            << catalogue;
        EXPECT_EQ(rows, expected) << catalogue;
        EXPECT_EQ(counts.unchanged, 1U);
    }
    CatalogRecords current = scanned(now);
    std::string rows;
    ChangeCounts counts;
    std::string error;
    ASSERT_TRUE(changes_since_catalog(catalogue_text(then, OutputForm::csv), current, WORKING_FOLDER, OutputForm::json,
                                      false, rows, counts, error));
    EXPECT_EQ(rows,
              "{\"change\":\"missing\",\"path\":\"b.qax\",\"old_status\":11,\"old_message\":\"Can't open input file "
              "b.qax .\",\"old_reason\":\"Denied, \\\"here\\\"\"}\n"
              "{\"change\":\"now-damaged\",\"path\":\"c.qax\",\"status\":11,\"message\":\"Can't open input file c.qax "
              ".\",\"old_status\":0,\"old_message\":\"\",\"reason\":\"Permission denied\"}\n"
              "{\"change\":\"new\",\"path\":\"d.qax\",\"status\":11,\"message\":\"Can't open input file d.qax "
              ".\",\"reason\":\"No such file or directory\"}\n");
}

// A catalogue's line for a place it could not search, whole or in part, is no archive
// that went missing once the scan searches there: the archives found inside that the
// catalogue does not hold may have been there then, and are not called new.
TEST(CatalogComparison, APlaceTheCatalogueCouldNotSearchIsNotMissingNorAreItsArchivesNew) {
    const auto place = [](const char* path, ExitStatus status, const char* message) {
        return Archive{path, ScanVerdict{status, message, 0, 0}};
    };
    const std::vector<Archive> then = {
        place("d", ExitStatus::cannot_open_archive, "Can't read all of the directory: Input/output error."),
        intact_archive("d/a.qax", 1), intact_archive("d/gone.qax", 2),
        place("f", static_cast<ExitStatus>(2), "Not searched for lack of resources: Too many open files."),
        intact_archive("g.qax", 5)};
    const std::vector<Archive> now = {
        intact_archive("d/a.qax", 1), intact_archive("d/new.qax", 3), intact_archive("e.qax", 4),
        place("f/x.qax", ExitStatus::info_header_not_found, "Can't find Info Header. Invalid QAX Archive."),
        intact_archive("f/y/moved.qax", 5)};
    for (const OutputForm form : {OutputForm::json, OutputForm::csv}) {
        const auto [rows, counts, summary] = text_changes(then, form, now);
        // The archive the catalogue held in the place it read part of is gone from a place read whole now.
        EXPECT_EQ(rows, "not-searched-then\t\td\t\t11\tCan't read all of the directory: Input/output error.\n"
                        "missing\t\td/gone.qax\t\t0\n"
                        "new\t0\te.qax\n"
                        "not-searched-then\t\tf\t\t2\tNot searched for lack of resources: Too many open files.\n"
                        "moved\t0\tf/y/moved.qax\t\t0\t\tg.qax\n");
        EXPECT_EQ(summary,
                  "1 new, 1 missing, 1 moved, 0 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 1 unchanged, 2 "
                  "not-searched-then, 2 not compared");
    }
}

// An archive not checked for lack of resources has no verdict, then or now: at one
// path with the other side's it is neither mended, rotted, another fault nor unchanged,
// whatever the other side says, and its line tells which side was not checked.
TEST(CatalogComparison, AnArchiveNotCheckedThenOrNowIsNotCompared) {
    const auto not_checked = [](const char* path) {
        return Archive{path, ScanVerdict{static_cast<ExitStatus>(2),
                                         "Not checked for lack of resources: Too many open files.", 0, 0}};
    };
    const auto damaged = [](const char* path) {
        return Archive{path, ScanVerdict{ExitStatus::data_crc_error, "Data CRC Error.  O:7E9A  N:8D23", 80, 901120}};
    };
    const std::vector<Archive> then = {not_checked("a.qax"), intact_archive("b.qax"), not_checked("c.qax"),
                                       damaged("d.qax"),     not_checked("e.qax"),    intact_archive("f.qax")};
    const std::vector<Archive> now = {intact_archive("a.qax"), not_checked("b.qax"), damaged("c.qax"),
                                      not_checked("d.qax"),    not_checked("e.qax"), intact_archive("f.qax")};
    const std::string lack = "Not checked for lack of resources: Too many open files.";
    const std::string crc = "Data CRC Error.  O:7E9A  N:8D23";
    const std::string mended_or_not = "not-checked-then\t0\ta.qax\t\t2\t" + lack + "\n";
    const std::string the_rest = "not-checked\t2\tb.qax\t" + lack + "\t0\n" + "not-checked-then\t18\tc.qax\t" + crc +
                                 "\t2\t" + lack + "\n" + "not-checked\t2\td.qax\t" + lack + "\t18\t" + crc + "\n" +
                                 "not-checked\t2\te.qax\t" + lack + "\t2\t" + lack + "\n";
    for (const OutputForm form : {OutputForm::json, OutputForm::csv}) {
        for (const bool damaged_only : {false, true}) {
            const auto [rows, counts, summary] = text_changes(then, form, now, damaged_only);
            // With --damaged the one OK now is left out: its verdict now is known, and OK.
            EXPECT_EQ(rows, (damaged_only ? "" : mended_or_not) + the_rest);
            EXPECT_EQ(summary, "0 new, 0 missing, 0 moved, 0 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 1 "
                               "unchanged, 3 not-checked, 2 not-checked-then");
            ScanTotals totals;
            totals.compared = true;
            totals.changes = counts;
            std::string json;
            append_summary_line(json, totals, 0.5, OutputForm::json);
            EXPECT_NE(json.find("\"other-fault\":0,\"unchanged\":1,\"not-checked\":3,\"not-checked-then\":2},"),
                      std::string::npos)
                << json;
        }
    }
}

// What the scan lists that is no archive (a link to a directory, a directory loop, a
// FIFO or device) is no archive that appeared, went missing, rotted or was mended,
// then or now: left out, and an archive at its path on the other side is gone or new.
TEST(CatalogComparison, LinesForWhatIsNoArchiveAreLeftOut) {
    const auto no_archive = [](const char* path, const char* message) {
        return Archive{path, ScanVerdict{ExitStatus::cannot_open_archive, message, 0, 0}};
    };
    const char* const link = "Symbolic link to a directory, not followed.";
    const char* const loop = "Directory loop, not searched again.";
    const char* const fifo = "Not a regular file, not opened.";
    const std::vector<Archive> then = {no_archive("a/loop", loop), intact_archive("b.qax", 'b'),
                                       no_archive("c.qax", link), no_archive("d.qax", fifo),
                                       intact_archive("f.qax", 'f')};
    const std::vector<Archive> now = {no_archive("b.qax", fifo), intact_archive("c.qax", 'c'),
                                      no_archive("d.qax", fifo), no_archive("e.qax", link),
                                      intact_archive("f.qax", 'f')};
    for (const OutputForm form : {OutputForm::json, OutputForm::csv}) {
        const auto [rows, counts, summary] = text_changes(then, form, now);
        EXPECT_EQ(rows, "missing\t\tb.qax\t\t0\nnew\t0\tc.qax\n");
        EXPECT_EQ(summary,
                  "1 new, 1 missing, 0 moved, 0 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 1 unchanged");
    }
}

// Every catalogue line cut anywhere, in either form, is refused by its line number.
// Only a CSV row cut right after its last comma is whole still: its disk key empty,
// as it is for an archive without one.
TEST(CatalogComparison, EveryLineCutShortIsRefused) {
    const std::vector<Archive> archives = odd_archives();
    for (const OutputForm form : {OutputForm::json, OutputForm::csv}) {
        const std::string text = catalogue_text(archives, form);
        const std::size_t first_end = text.find('\n') + 1;
        const std::size_t second_end = text.find('\n', first_end) + 1;
        const std::string second = text.substr(first_end, second_end - first_end - (form == OutputForm::csv ? 2 : 1));
        for (std::size_t length = 0; length < second.size(); ++length) {
            if (form == OutputForm::csv && length == second.rfind(',') + 1) {
                continue;
            }
            CatalogRecords records;
            std::string error;
            const std::string cut = text.substr(0, first_end) + second.substr(0, length) + "\n";
            EXPECT_FALSE(read_catalog(cut, records, error)) << cut;
            EXPECT_EQ(error.substr(0, 8), "line 2: ") << cut;
        }
    }
}

// The changes come in the order of the scan's lines, whichever separator a catalogue wrote.
TEST(CatalogComparison, PathsSortAsTheScanSortsItsLines) {
    struct Order {
        const char* first;
        const char* second;
        int sign;
    };
    const Order cases[] = {
        {"sub.qax", "sub/x.qax", -1},
        {"sub/x.qax", "subA.qax", -1},
        {"sub\\x.qax", "subA.qax", -1},
        {"d\\x.qax", "d/x.qax", 0},
        {"d//x.qax", "d\\x.qax", 0},
        {"d", "d/", -1},
        {"d/a", "d/a.qax", -1},
        // A "." name is no step: the place is the one without it, and the names around it compare as ever.
        {"./d/x.qax", "d/x.qax", 0},
        {"d/./x.qax", "d/x.qax", 0},
        {".\\d\\.\\x.qax", "d//x.qax", 0},
        {"d/.x.qax", "d/./y.qax", -1},
        {"d/./x.qax", "d/.x.qax", 1},
        {"d/..x", "d/x", -1},
        {"d/.", "d", 1},
    };
    for (const Order& order : cases) {
        const int forward = compare_catalog_paths(order.first, order.second);
        const int backward = compare_catalog_paths(order.second, order.first);
        EXPECT_EQ((forward > 0) - (forward < 0), order.sign) << order.first << " " << order.second;
        EXPECT_EQ((backward > 0) - (backward < 0), -order.sign) << order.first << " " << order.second;
    }
}

// A folder the scan could not search hides what lies below it, and nothing beside it.
TEST(CatalogComparison, APlaceHoldsThePathsBelowItAlone) {
    struct Below {
        const char* place;
        const char* path;
        bool below;
    };
    const Below cases[] = {
        {"d", "d/x.qax", true}, {"d/", "d/e/x.qax", true}, {"./d", "d\\x.qax", true}, {"d", "d", false},
        {"d", "d/", false},     {"d", "dx/y.qax", false},  {"d", "d.qax", false},     {"d/e", "d/x.qax", false},
    };
    for (const Below& c : cases) {
        EXPECT_EQ(lies_under(c.place, c.path), c.below) << c.place << " " << c.path;
    }
}

// An archive of the catalogue that the scan did not look for, since it lies in none of
// the paths the scan was given, is not missing: only those its paths hold are.
TEST(CatalogComparison, OnlyThePathsScannedHoldMissingArchives) {
    const std::vector<Archive> then = {intact_archive("/abs/y.qax", 1), intact_archive("c/a.qax", 2),
                                       intact_archive("c/sub/b.qax", 3), intact_archive("d/x.qax", 4)};
    const std::string missing_a = "missing\t\tc/a.qax\t\t0\n";
    const std::string missing_b = "missing\t\tc/sub/b.qax\t\t0\n";
    const std::string missing_x = "missing\t\td/x.qax\t\t0\n";
    struct Scanned {
        std::vector<std::string> places;
        std::string rows;
    };
    const Scanned cases[] = {
        {{"c/sub"}, missing_b},
        {{"c"}, missing_a + missing_b},
        {{"c/./"}, missing_a + missing_b},
        {{"c//sub/"}, missing_b},
        {{"c", "d"}, missing_a + missing_b + missing_x},
        {{"c/sub/b.qax"}, missing_b},
        {{"c/su"}, ""},
        {{"c/sub/b"}, ""},
        {{"."}, missing_a + missing_b + missing_x},
        {{"./"}, missing_a + missing_b + missing_x},
        {{"/"}, "missing\t\t/abs/y.qax\t\t0\n"},
        {{"/abs"}, "missing\t\t/abs/y.qax\t\t0\n"},
        {{}, ""},
    };
    for (const Scanned& scan : cases) {
        CatalogRecords current;
        std::string rows;
        ChangeCounts counts;
        std::string error;
        ASSERT_TRUE(changes_since_catalog(catalogue_text(then, OutputForm::json), current, scan.places,
                                          OutputForm::text, false, rows, counts, error));
        const std::string where = scan.places.empty() ? "no path" : scan.places.front();
        EXPECT_EQ(rows, scan.rows) << where;
        std::string summary;
        append_change_counts(summary, counts);
        const std::size_t listed = static_cast<std::size_t>(std::count(scan.rows.begin(), scan.rows.end(), '\n'));
        EXPECT_EQ(summary,
                  "0 new, " + std::to_string(listed) +
                      " missing, 0 moved, 0 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 0 unchanged" +
                      (listed == then.size() ? "" : ", " + std::to_string(then.size() - listed) + " not compared"))
            << where;
    }
    // One gone from outside the places searched has moved to one found inside them only
    // where nothing is at its path now; where something is, or none can look, it may be
    // there still.
    for (const bool nothing_there : {true, false}) {
        CatalogRecords earlier;
        std::string error;
        ASSERT_TRUE(read_catalog(catalogue_text(then, OutputForm::json), earlier, error)) << error;
        CatalogRecords current = scanned({intact_archive("e/b.qax", 3)});
        std::vector<std::string> looked_at;
        std::string rows;
        const ChangeCounts counts = compare_with_catalog(
            earlier, current, {"e"},
            [&](std::string_view path) {
                looked_at.emplace_back(path);
                return nothing_there;
            },
            [](std::uint32_t) { return FileIdentity{}; }, OutputForm::text, false,
            [&rows](std::string_view batch) {
                rows += batch;
                return true;
            });
        EXPECT_EQ(rows, nothing_there ? "moved\t0\te/b.qax\t\t0\t\tc/sub/b.qax\n" : "new\t0\te/b.qax\n");
        EXPECT_EQ(counts.not_compared, nothing_there ? 3U : 4U);
        EXPECT_EQ(looked_at, std::vector<std::string>{"c/sub/b.qax"});
    }
    CatalogRecords current = scanned({intact_archive("e/b.qax", 3)});
    std::string rows;
    ChangeCounts counts;
    std::string error;
    ASSERT_TRUE(changes_since_catalog(catalogue_text(then, OutputForm::json), current, {"e"}, OutputForm::text, false,
                                      rows, counts, error));
    EXPECT_EQ(rows, "new\t0\te/b.qax\n");
}

// An archive gone and one come with one disk key and size are one moved where both
// are OK, since the key covers every track; where either is damaged, its key covers
// its trustworthy records alone, and only the same information header makes them one.
TEST(CatalogComparison, ADamagedArchiveMovesOnlyWithTheSameInformationHeader) {
    const auto archive = [](const char* path, ExitStatus status, std::int32_t created) {
        Archive made = intact_archive(path);
        made.verdict.status = status;
        made.verdict.message = status == ExitStatus::ok ? "" : "File IO error. Short Read";
        made.verdict.items.info.creation_time = created;
        return made;
    };
    const std::string moved_cut =
        "moved\t17\tnew.qax\tFile IO error. Short Read\t17\tFile IO error. Short Read\told.qax\n";
    struct Pair {
        const char* what;
        Archive then;
        Archive now;
        std::string rows;
    };
    const Pair pairs[] = {
        {"two intact archives of one key", archive("old.qax", ExitStatus::ok, 1), archive("new.qax", ExitStatus::ok, 2),
         "moved\t0\tnew.qax\t\t0\t\told.qax\n"},
        {"a cut copy of its own header", archive("old.qax", ExitStatus::short_read, 1),
         archive("new.qax", ExitStatus::short_read, 1), moved_cut},
        {"a cut copy of another header", archive("old.qax", ExitStatus::short_read, 1),
         archive("new.qax", ExitStatus::short_read, 2),
         "new\t17\tnew.qax\tFile IO error. Short Read\nmissing\t\told.qax\t\t17\tFile IO error. Short Read\n"},
        {"an intact archive rotted on the way", archive("old.qax", ExitStatus::ok, 1),
         archive("new.qax", ExitStatus::short_read, 1),
         "moved\t17\tnew.qax\tFile IO error. Short Read\t0\t\told.qax\n"},
        {"an intact archive and another's cut copy", archive("old.qax", ExitStatus::ok, 1),
         archive("new.qax", ExitStatus::short_read, 2),
         "new\t17\tnew.qax\tFile IO error. Short Read\nmissing\t\told.qax\t\t0\n"},
    };
    for (const Pair& pair : pairs) {
        EXPECT_EQ(text_changes({pair.then}, OutputForm::json, {pair.now}).rows, pair.rows) << pair.what;
        EXPECT_EQ(text_changes({pair.then}, OutputForm::csv, {pair.now}).rows, pair.rows) << pair.what;
    }
    // A CSV cut down to the columns the comparison reads but the header's: the cut copy
    // of one's own header cannot be told from another's, so it is not taken for a move.
    const std::string trimmed =
        "path,status,message,file_size,disk_key\r\nold.qax,17,File IO error. Short Read,51234," +
        std::string(disk_key_text(KEY).text) + "\r\n";
    CatalogRecords current = scanned({archive("new.qax", ExitStatus::short_read, 1)});
    std::string rows;
    ChangeCounts counts;
    std::string error;
    ASSERT_TRUE(changes_since_catalog(trimmed, current, WORKING_FOLDER, OutputForm::text, false, rows, counts, error))
        << error;
    EXPECT_EQ(rows,
              "new\t17\tnew.qax\tFile IO error. Short Read\nmissing\t\told.qax\t\t17\tFile IO error. Short Read\n");
}

}  // namespace
