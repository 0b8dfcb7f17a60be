// SPDX-License-Identifier: MIT
// How QaxScan writes a path, a message and a whole result line: every byte of a
// name must come back from the escaped text, and no name may break its line.
#include <gtest/gtest.h>

#include <string>

#include "result_lines.h"
#include "scan_platform.h"
#include "scan_progress.h"

namespace {

// A backslash in a text line: doubled, except where it separates folders and no
// name can hold one.
const std::string BACKSLASH = backslash_separates_folders() ? "\\" : "\\\\";

// Both expected forms belong to the same `bytes`: `json` carries its surrounding quotes, `text`
// has none.
struct EscapeCase {
    const char* what;
    std::string bytes;
    std::string text;
    std::string json;
};

// Malformed sequences are escaped byte by byte, not as a unit: E2 82 without its third byte gives
// two escapes. Some literals are split because a hex escape takes in all the hex digits after it:
// "\xffb" would be one number, not 0xFF and then "b".
const EscapeCase ESCAPE_CASES[] = {
    {"plain name", "disks/a b.qax", "disks/a b.qax", "\"disks/a b.qax\""},
    {"backslash and quote", "a\\b\"c", "a" + BACKSLASH + "b\"c", "\"a\\\\b\\\"c\""},
    {"line breaks and tab", "x\ny\rz\tw", "x\\ny\\rz\\tw", "\"x\\ny\\rz\\tw\""},
    {"other control bytes and DEL", std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f", "\"\\u0001\\u001f\x7f\""},
    {"valid two, three and four byte UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
    {"lone high byte",
     "a\xff"
     "b",
     "a\\xffb", "\"a\\udcffb\""},
    {"sequence cut short, then ASCII",
     "\xc3"
     "a\xe2\x82",
     "\\xc3a\\xe2\\x82", "\"\\udcc3a\\udce2\\udc82\""},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\"\\udcc0\\udcaf\""},
    {"encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\udced\\udca0\\udc80\""},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
    {"a name that looks escaped already", "\\x41\\udc41", BACKSLASH + "x41" + BACKSLASH + "udc41",
     "\"\\\\x41\\\\udc41\""},
};

TEST(ResultLines, EscapesEveryByteSoItCanBeToldBack) {
    for (const EscapeCase& c : ESCAPE_CASES) {
        // A fresh string for each row, as both functions add to what the string already holds.
        std::string text;
        append_escaped_text(text, c.bytes);
        EXPECT_EQ(text, c.text) << c.what;
        std::string json;
        append_json_string(json, c.bytes);
        EXPECT_EQ(json, c.json) << c.what;
    }
}

TEST(ResultLines, TextAndJsonLines) {
    // The four values are status, message, tracks and bytes. The reason is not given, so the JSON
    // lines show it empty.
    const ScanVerdict ok{ExitStatus::ok, "", 80, 593200};
    const ScanVerdict fault{ExitStatus::data_crc_error, "Data CRC Error.  O:AF23  N:D45D", 2, 15000};
    const std::string name = "d/new\nline.qax";
    std::string out;
    // All four rows go into one string, which also checks that each call ends its own line and
    // keeps the earlier ones.
    append_result_line(out, name, ok, RowKind::result, OutputForm::text);
    append_result_line(out, name, fault, RowKind::result, OutputForm::text);
    append_result_line(out, name, ok, RowKind::result, OutputForm::json);
    append_result_line(out, name, fault, RowKind::result, OutputForm::json);
    // In text, the tab and the message follow the path only when there is a message, so the first
    // row ends at the name. Tracks and bytes appear in JSON alone.
    EXPECT_EQ(
        out,
        "0\td/new\\nline.qax\n"
        "18\td/new\\nline.qax\tData CRC Error.  O:AF23  N:D45D\n"
        "{\"path\":\"d/new\\nline.qax\",\"status\":0,\"message\":\"\",\"reason\":\"\",\"tracks\":80,\"bytes\":593200}\n"
        "{\"path\":\"d/new\\nline.qax\",\"status\":18,\"message\":\"Data CRC Error.  O:AF23  N:D45D\","
        "\"reason\":\"\",\"tracks\":2,\"bytes\":15000}\n");
}

// The summary tells apart the damaged archives, the files that are no archive and
// what could not be read, with the kinds of reasons.
TEST(ResultLines, SummaryTellsApartWhatAKeeperActsOnDifferently) {
    ScanTotals totals;
    totals.checked = 10;
    totals.bytes = 123456;
    totals.by_status[0] = 4;
    totals.by_status[11] = 3;
    // The kinds split up the three files of status 11: 2 + 1 = 3.
    totals.unreadable[static_cast<std::size_t>(Unreadable::cannot_open)] = 2;
    totals.unreadable[static_cast<std::size_t>(Unreadable::directory_loop)] = 1;
    totals.by_status[12] = 1;
    totals.by_status[18] = 2;
    totals.by_status[static_cast<std::size_t>(STATUS_NOT_CHECKED)] = 1;
    // The sum over all statuses: 4 + 3 + 1 + 2 + 1 = 11.
    totals.checked = 11;
    std::string text;
    append_summary_line(text, totals, 1.5, OutputForm::text);
    // Only status 18 counts as damaged here: 11, 12 and STATUS_NOT_CHECKED each have a part of
    // their own.
    EXPECT_EQ(text, "QaxScan: 11 archives checked, 4 OK, 2 damaged (status 18: 2), 1 not an archive, 3 could not be "
                    "read (2 cannot be opened, 1 directory loop), 1 not checked for lack of resources, 123456 bytes "
                    "read in 1.500 s\n");
    std::string csv;
    append_summary_line(csv, totals, 1.5, OutputForm::csv);
    EXPECT_EQ(csv, text);
    std::string json;
    append_summary_line(json, totals, 1.5, OutputForm::json);
    // Unlike the brackets in the text, by_status lists each nonzero status except 0, among them 2,
    // which is STATUS_NOT_CHECKED. The keys on duplicates are absent until `grouped` is set.
    EXPECT_EQ(json, "{\"checked\":11,\"ok\":4,\"damaged\":2,\"by_status\":{\"2\":1,\"11\":3,\"12\":1,\"18\":2},"
                    "\"not_archives\":1,\"unreadable\":3,\"unreadable_by_kind\":{\"cannot_open\":2,"
                    "\"directory_loop\":1},\"not_checked\":1,\"bytes\":123456,\"seconds\":1.500}\n");

    totals.grouped = true;
    totals.duplicate_groups = 1;
    totals.damaged_with_intact_twin = 1;
    totals.damaged_with_candidates = 1;
    totals.damaged_without_evidence = 1;
    // The totals are reused, so counts from the first half must be zeroed by hand; the two
    // archives of status 18 stay.
    totals.by_status[12] = 0;
    totals.by_status[0] = 5;
    totals.by_status[11] = 0;
    totals.unreadable = {};
    totals.by_status[13] = 1;
    totals.by_status[static_cast<std::size_t>(STATUS_NOT_CHECKED)] = 0;
    totals.checked = 8;
    text.clear();
    append_summary_line(text, totals, 1.5, OutputForm::text);
    // The three damaged archives are 1 of status 13 and 2 of status 18, and split again into 1 + 1
    // + 0 + 1 by twin. A zero is written out in the twin part, while the parts for unreadable
    // files and non-archives vanish at zero.
    EXPECT_EQ(text, "QaxScan: 8 archives checked, 5 OK, 3 damaged (status 13: 1, status 18: 2), 1 group of archives "
                    "of one disk, 1 damaged archive has an intact twin, 1 has candidates, 0 have no twin found, 1 has "
                    "no evidence, 123456 bytes read in 1.500 s\n");
    json.clear();
    append_summary_line(json, totals, 1.5, OutputForm::json);
    // JSON keeps its keys at zero, with an empty object for the kinds.
    EXPECT_EQ(json,
              "{\"checked\":8,\"ok\":5,\"damaged\":3,\"by_status\":{\"13\":1,\"18\":2},"
              "\"not_archives\":0,\"unreadable\":0,\"unreadable_by_kind\":{},\"not_checked\":0,\"duplicate_groups\":1,"
              "\"damaged_with_intact_twin\":1,\"damaged_with_candidates\":1,\"damaged_without_twin\":0,"
              "\"damaged_without_evidence\":1,\"bytes\":123456,\"seconds\":1.500}\n");

    ScanTotals none;
    std::string empty;
    append_summary_line(empty, none, 0, OutputForm::text);
    // With nothing checked, the OK and damaged counts still appear, without brackets.
    EXPECT_EQ(empty, "QaxScan: 0 archives checked, 0 OK, 0 damaged, 0 bytes read in 0.000 s\n");
}

TEST(ScanProgress, ShowsCountsRateAndTimeLeftWithinTheTerminal) {
    // 1750 of 5000 is 35%, or 7 of 20 cells; 1.6 GB in 4 s is 400 MB/s; the other 3250 archives at
    // that pace take 4 * 3250 / 1750 = 7.4 s.
    EXPECT_EQ(progress_text(1750, 5000, 1600000000, 4.0, 100),
              "[#######.............]  35%  1750/5000 archives  1.6 GB  400 MB/s  0:07 left");
    // With no time passed and nothing done, rate and time left would divide by zero, so both are
    // left out.
    EXPECT_EQ(progress_text(0, 10, 0, 0.0, 100), "[....................]   0%  0/10 archives  0 B");
    // The line is cut to 29 characters for a width of 30, leaving the last column free.
    EXPECT_EQ(progress_text(1750, 5000, 1600000000, 4.0, 30), "[#######.............]  35%  ");
}

}  // namespace
