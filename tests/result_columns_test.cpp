// SPDX-License-Identifier: MIT
// The columns of QaxScan's rows in each form, whole rows compared byte for byte.
#include "result_columns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "archive_builder.h"

namespace {

// Rows built by hand go through row_text to append_row, and the lines that come back are compared
// with text spelled out here, line end included. The CSV header is checked the same way, and the
// names from column_names are then looked up in the manual page. A row only points at its items
// and its key, so both must outlive it, and a null pointer means that it has none. The tests share
// constants alone and can run in any order.
const DiskKey KEY = {{0x10, 0x03, 0xc1, 0x18, 0x03, 0x40, 0x0e, 0xd6, 0x5b, 0xaf, 0xdd, 0x07, 0x32, 0x4d, 0x0e, 0xb0}};

// These items carry a file size and a track record count of their own, apart from the row's bytes
// and tracks. In the first test 51234 must land in file_size and the row's 56812 in bytes, so a
// mix-up of the two shows.
CatalogItems typical_items() { return CatalogItems{typical_info_header(), 51234, 80}; }

// Each call starts from an empty string, so that no earlier row gets into the comparison.
std::string row_text(const ResultRow& row, RowKind kind, OutputForm form) {
    std::string out;
    append_row(out, row, kind, form);
    return out;
}

#ifdef _WIN32
// Text-mode standard output on Windows turns "\n" into "\r\n" as it writes, so a "\r" already in
// the line would come out twice.
const std::string CSV_END = "\n";
#else
// Only CSV lines end in CR LF; text and JSON lines are expected with a bare "\n" on each platform.
const std::string CSV_END = "\r\n";
#endif

// Text begins with the status and has no fields for tracks and bytes, while JSON and CSV begin
// with the path and show both. The flags are a list in JSON and one field of words parted by a
// space in the other two.
TEST(ResultColumns, CatalogRowInEachForm) {
    CatalogItems items = typical_items();
    items.info.info_crc = 0x2335;
    // The members are set by position: path, status, message, tracks, bytes, items, key, then
    // reason, answer, evidence, same_file and group, which keep their defaults here. A member
    // added in the middle of ResultRow would shift the values of each row in these tests.
    const ResultRow row{"/srv/disks/DISK1.QAX", ExitStatus::ok, "", 80, 56812, &items, &KEY};
    // The serial appears twice: 4294892730 is 0xFFFEDCBA, and the text beside it is the complement
    // of those bits in eight hexadecimal digits, 00012345.
    EXPECT_EQ(row_text(row, RowKind::catalog_result, OutputForm::text),
              "0\t/srv/disks/DISK1.QAX\t\t51234\t1991-07-01T12:00:00Z\t678369600\t0\t79\t512000\t901120\t"
              "4294892730\t00012345\t1\tAMIGA\t1\t68000\t0\tNONE\t7.16\t125\t1.03\t1.00\t1\tAMIGA 1.0 OFS\t3\tMEDIUM\t"
              "NOZERO OPTIMIZED\t2335\t80\t1003c11803400ed65bafdd07324d0eb0\n");
    // The serial text, the versions and the header CRC are JSON strings, which keeps leading and
    // trailing zeros such as those of 00012345 and 1.00.
    EXPECT_EQ(row_text(row, RowKind::catalog_result, OutputForm::json),
              "{\"path\":\"/srv/disks/DISK1.QAX\",\"status\":0,\"message\":\"\",\"reason\":\"\",\"tracks\":80,"
              "\"bytes\":56812,"
              "\"file_size\":51234,\"created\":\"1991-07-01T12:00:00Z\",\"created_stamp\":678369600,\"lowtrack\":0,"
              "\"hightrack\":79,\"packed_bytes\":512000,\"unpacked_bytes\":901120,\"serial\":4294892730,"
              "\"serial_text\":\"00012345\",\"machine\":1,\"machine_name\":\"AMIGA\",\"cpu\":1,\"cpu_name\":\"68000\","
              "\"coprocessor\":0,\"coprocessor_name\":\"NONE\",\"cpu_mhz\":7.16,\"time_to_create\":125,"
              "\"creator_version\":\"1.03\",\"needed_version\":\"1.00\",\"disk_type\":1,"
              "\"disk_type_name\":\"AMIGA 1.0 OFS\",\"compression\":3,\"compression_name\":\"MEDIUM\","
              "\"flags\":[\"NOZERO\",\"OPTIMIZED\"],\"header_crc\":\"2335\",\"track_records\":80,"
              "\"disk_key\":\"1003c11803400ed65bafdd07324d0eb0\"}\n");
    // The empty message and the empty reason each keep a place in CSV, hence the three commas
    // between status 0 and the 80 tracks.
    EXPECT_EQ(row_text(row, RowKind::catalog_result, OutputForm::csv),
              "/srv/disks/DISK1.QAX,0,,,80,56812,51234,1991-07-01T12:00:00Z,678369600,0,79,512000,901120,4294892730,"
              "00012345,1,AMIGA,1,68000,0,NONE,7.16,125,1.03,1.00,1,AMIGA 1.0 OFS,3,MEDIUM,NOZERO OPTIMIZED,2335,80,"
              "1003c11803400ed65bafdd07324d0eb0" +
                  CSV_END);
}

// Odd values as their columns show them: unnamed codes, a negative speed, a time to
// create with its top bit set, no serial, no flags, negative numbers.
TEST(ResultColumns, ShowsOddItemsAsQaxInfoDoesOrAsNumbers) {
    CatalogItems items = typical_items();
    // A serial of zero is shown as GENERIC and not as the complement of its bits.
    items.info.creator_serial = 0;
    // 16 and 65535 have no entry in their name tables, so the name columns show "?" and the code
    // while the number columns stay as they are.
    items.info.cpu_type = 16;
    items.info.machine_type = 65535;
    // The speed is held in hundredths: -750 becomes -7.50.
    items.info.cpu_speed = -750;
    // This value is shown as unsigned, so -1 becomes 4294967295; the creation time of -1 below
    // keeps its sign in created_stamp and is one second before 1970 in created.
    items.info.create_seconds = -1;
    // A version is split into hundreds and remainder. For -5 these are 0 and -5, which gives
    // "0.-5".
    items.info.creator_version = -5;
    // The set bits here have no flag name, so the list is empty although the value is not zero.
    items.info.general_info = 0xFFFFFFF0;
    items.info.lowtrack = -5;
    items.info.creation_time = -1;
    // The leading zeros have to stay: four digits, 00AB.
    items.info.info_crc = 0x00AB;
    // With 0 tracks in the row and 80 track records in the items, the two counts cannot be taken
    // for each other.
    const ResultRow row{"d.qax", ExitStatus::ok, "", 0, 0, &items, &KEY};
    EXPECT_EQ(row_text(row, RowKind::catalog_result, OutputForm::json),
              "{\"path\":\"d.qax\",\"status\":0,\"message\":\"\",\"reason\":\"\",\"tracks\":0,\"bytes\":0,\"file_"
              "size\":51234,"
              "\"created\":\"1969-12-31T23:59:59Z\",\"created_stamp\":-1,\"lowtrack\":-5,\"hightrack\":79,"
              "\"packed_bytes\":512000,\"unpacked_bytes\":901120,\"serial\":0,\"serial_text\":\"GENERIC\","
              "\"machine\":65535,\"machine_name\":\"?65535\",\"cpu\":16,\"cpu_name\":\"?16\",\"coprocessor\":0,"
              "\"coprocessor_name\":\"NONE\",\"cpu_mhz\":-7.50,\"time_to_create\":4294967295,"
              "\"creator_version\":\"0.-5\",\"needed_version\":\"1.00\",\"disk_type\":1,"
              "\"disk_type_name\":\"AMIGA 1.0 OFS\",\"compression\":3,\"compression_name\":\"MEDIUM\",\"flags\":[],"
              "\"header_crc\":\"00AB\",\"track_records\":80,\"disk_key\":\"1003c11803400ed65bafdd07324d0eb0\"}\n");
}

// A catalogue row with neither items nor key is cut short in text, leaves out the item members in
// JSON, and keeps its full width in CSV, where each line must have as many fields as the header.
TEST(ResultColumns, ARowWithoutItemsHasItsVerdictAlone) {
    const ResultRow row{"x,\"y\".qax",
                        ExitStatus::info_header_not_found,
                        "Can't find Info Header. Invalid QAX Archive.",
                        0,
                        4096,
                        nullptr,
                        nullptr};
    // Text ends after the message, with no tabs for the missing columns; commas and quotes in the
    // path need no quoting here.
    EXPECT_EQ(row_text(row, RowKind::catalog_result, OutputForm::text),
              "12\tx,\"y\".qax\tCan't find Info Header. Invalid QAX Archive.\n");
    // The item members are left out, but disk_key stays as null.
    EXPECT_EQ(row_text(row, RowKind::catalog_result, OutputForm::json),
              "{\"path\":\"x,\\\"y\\\".qax\",\"status\":12,\"message\":\"Can't find Info Header. Invalid QAX "
              "Archive.\",\"reason\":\"\",\"tracks\":0,\"bytes\":4096,\"disk_key\":null}\n");
    // The comma and the quotes in the path make it a quoted field with its quotes doubled. The 27
    // commas stand before 26 empty item columns and an empty key.
    EXPECT_EQ(
        row_text(row, RowKind::catalog_result, OutputForm::csv),
        "\"x,\"\"y\"\".qax\",12,Can't find Info Header. Invalid QAX Archive.,,0,4096" + std::string(27, ',') + CSV_END);
}

// A wrong information header CRC leaves the key of the tracks, with no items; an
// intact header with no trustworthy track record has items and no key.
TEST(ResultColumns, TheKeyStandsApartFromTheItems) {
    const CatalogItems items = typical_items();
    const ResultRow keyed{
        "m.qax", ExitStatus::info_header_crc_error, "Info Header CRC Error.  O:0001  N:0171.", 0, 56, nullptr, &KEY};
    const ResultRow unkeyed{
        "n.qax", ExitStatus::track_id_error, "Header Identification Error.  ID:5254.", 0, 56, &items, nullptr};
    const std::string key = "1003c11803400ed65bafdd07324d0eb0";
    // The key must stay in its own column, so the 26 empty item fields before it are written out:
    // 27 tabs between message and key.
    EXPECT_EQ(row_text(keyed, RowKind::catalog_result, OutputForm::text),
              "13\tm.qax\tInfo Header CRC Error.  O:0001  N:0171." + std::string(27, '\t') + key + "\n");
    EXPECT_EQ(
        row_text(keyed, RowKind::catalog_result, OutputForm::json),
        "{\"path\":\"m.qax\",\"status\":13,\"message\":\"Info Header CRC Error.  O:0001  N:0171.\",\"reason\":\"\","
        "\"tracks\":0,"
        "\"bytes\":56,\"disk_key\":\"" +
            key + "\"}\n");
    EXPECT_EQ(row_text(keyed, RowKind::catalog_result, OutputForm::csv),
              "m.qax,13,Info Header CRC Error.  O:0001  N:0171.,,0,56" + std::string(27, ',') + key + CSV_END);
    const std::string text = row_text(unkeyed, RowKind::catalog_result, OutputForm::text);
    // Once a row has items, an empty key still gets its tab, unlike the row without both, which
    // stops at the message.
    EXPECT_TRUE(text.ends_with("\t80\t\n")) << text;
    const std::string json = row_text(unkeyed, RowKind::catalog_result, OutputForm::json);
    EXPECT_TRUE(json.ends_with(",\"track_records\":80,\"disk_key\":null}\n")) << json;
    EXPECT_TRUE(row_text(unkeyed, RowKind::catalog_result, OutputForm::csv).ends_with(",80," + CSV_END));
}

TEST(ResultColumns, ResultAndDuplicateRows) {
    // A tab or line feed in a path would split the line, so each is expected as a backslash and a
    // letter in all three forms. The row has a key, yet plain result rows must not show it.
    const ResultRow intact{"a\tb\n.qax", ExitStatus::ok, "", 3, 2160, nullptr, &KEY};
    const ResultRow damaged{"c.qax",
                            ExitStatus::data_crc_error,
                            "Data CRC Error.  O:7E9A  N:8D23",
                            1,
                            1480,
                            nullptr,
                            &KEY,
                            "",
                            "intact twin",
                            "80 of 80 tracks agree, none differs"};
    const ResultRow unopened{
        "gone.qax",    ExitStatus::cannot_open_archive, "Can't open input file gone.qax .", 0, 0, nullptr, nullptr,
        "No, not here"};
    // Without a key the disk_key field is empty in text and CSV but still there, so the line
    // starts with its separator and the status stays in the second text column.
    const ResultRow unkeyed{"e.qax",
                            ExitStatus::track_header_crc_error,
                            "Header CRC Error.  O:0001  N:3A2B.",
                            0,
                            56,
                            nullptr,
                            nullptr,
                            "",
                            "no evidence",
                            "no track header is intact"};
    // The group number 2 shows in JSON and CSV and not in text; the rows that set no group have
    // null or an empty field there.
    const ResultRow other_name{"l,ink.qax", ExitStatus::ok, "", 3, 2160, nullptr, &KEY, "", {}, {}, "a\tb\n.qax", 2};
    // The reference is to one of the rows above, which live until the end of the test, so several
    // cases can share a row without copying it.
    struct Case {
        const ResultRow& row;
        RowKind kind;
        OutputForm form;
        std::string line;
    };
    const Case cases[] = {
        {intact, RowKind::result, OutputForm::text, "0\ta\\tb\\n.qax\n"},
        {damaged, RowKind::result, OutputForm::text, "18\tc.qax\tData CRC Error.  O:7E9A  N:8D23\n"},
        {intact, RowKind::result, OutputForm::json,
         "{\"path\":\"a\\tb\\n.qax\",\"status\":0,\"message\":\"\",\"reason\":\"\",\"tracks\":3,\"bytes\":2160}\n"},
        {intact, RowKind::result, OutputForm::csv, "a\\tb\\n.qax,0,,,3,2160" + CSV_END},
        // The system's reason follows the message in text; in CSV a reason with a comma is quoted.
        {unopened, RowKind::result, OutputForm::text, "11\tgone.qax\tCan't open input file gone.qax .\tNo, not here\n"},
        {unopened, RowKind::catalog_result, OutputForm::text,
         "11\tgone.qax\tCan't open input file gone.qax .\tNo, not here\n"},
        {unopened, RowKind::result, OutputForm::json,
         "{\"path\":\"gone.qax\",\"status\":11,\"message\":\"Can't open input file gone.qax .\","
         "\"reason\":\"No, not here\",\"tracks\":0,\"bytes\":0}\n"},
        {unopened, RowKind::result, OutputForm::csv,
         "gone.qax,11,Can't open input file gone.qax .,\"No, not here\",0,0" + CSV_END},
        {intact, RowKind::duplicate_member, OutputForm::text, "1003c11803400ed65bafdd07324d0eb0\t0\ta\\tb\\n.qax\n"},
        {intact, RowKind::duplicate_member, OutputForm::json,
         "{\"disk_key\":\"1003c11803400ed65bafdd07324d0eb0\",\"group\":null,\"path\":\"a\\tb\\n.qax\",\"status\":0,"
         "\"message\":\"\",\"answer\":null,\"evidence\":null,\"same_file\":null}\n"},
        {intact, RowKind::duplicate_member, OutputForm::csv,
         "1003c11803400ed65bafdd07324d0eb0,,a\\tb\\n.qax,0,,,," + CSV_END},
        {damaged, RowKind::duplicate_member, OutputForm::text,
         "1003c11803400ed65bafdd07324d0eb0\t18\tc.qax\tData CRC Error.  O:7E9A  N:8D23\tintact twin\t"
         "80 of 80 tracks agree, none differs\n"},
        {damaged, RowKind::duplicate_member, OutputForm::json,
         "{\"disk_key\":\"1003c11803400ed65bafdd07324d0eb0\",\"group\":null,\"path\":\"c.qax\",\"status\":18,"
         "\"message\":\"Data CRC Error.  O:7E9A  N:8D23\",\"answer\":\"intact twin\","
         "\"evidence\":\"80 of 80 tracks agree, none differs\",\"same_file\":null}\n"},
        {damaged, RowKind::duplicate_member, OutputForm::csv,
         "1003c11803400ed65bafdd07324d0eb0,,c.qax,18,Data CRC Error.  O:7E9A  N:8D23,intact twin,"
         "\"80 of 80 tracks agree, none differs\"," +
             CSV_END},
        {unkeyed, RowKind::duplicate_member, OutputForm::text,
         "\t16\te.qax\tHeader CRC Error.  O:0001  N:3A2B.\tno evidence\tno track header is intact\n"},
        {unkeyed, RowKind::duplicate_member, OutputForm::json,
         "{\"disk_key\":null,\"group\":null,\"path\":\"e.qax\",\"status\":16,\"message\":\"Header CRC Error.  O:0001  "
         "N:3A2B.\","
         "\"answer\":\"no evidence\",\"evidence\":\"no track header is intact\",\"same_file\":null}\n"},
        {unkeyed, RowKind::duplicate_member, OutputForm::csv,
         ",,e.qax,16,Header CRC Error.  O:0001  N:3A2B.,no evidence,no track header is intact," + CSV_END},
        // Another name of a file on an earlier line: the empty fields before it stay in text.
        {other_name, RowKind::duplicate_member, OutputForm::text,
         "1003c11803400ed65bafdd07324d0eb0\t0\tl,ink.qax\t\t\t\ta\\tb\\n.qax\n"},
        {other_name, RowKind::duplicate_member, OutputForm::json,
         "{\"disk_key\":\"1003c11803400ed65bafdd07324d0eb0\",\"group\":2,\"path\":\"l,ink.qax\",\"status\":0,"
         "\"message\":\"\",\"answer\":null,\"evidence\":null,\"same_file\":\"a\\tb\\n.qax\"}\n"},
        {other_name, RowKind::duplicate_member, OutputForm::csv,
         "1003c11803400ed65bafdd07324d0eb0,2,\"l,ink.qax\",0,,,,a\\tb\\n.qax" + CSV_END},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong line.
    for (const Case& c : cases) {
        EXPECT_EQ(row_text(c.row, c.kind, c.form), c.line);
    }
}

TEST(ResultColumns, CsvHeaderNamesTheJsonKeys) {
    // The names are spelled out rather than taken from column_names, so that a renamed or moved
    // column fails here. The catalogue has 33: 6 of the verdict, 26 of the items and the key.
    const std::pair<RowKind, std::string> headers[] = {
        {RowKind::result, "path,status,message,reason,tracks,bytes"},
        {RowKind::catalog_result,
         "path,status,message,reason,tracks,bytes,file_size,created,created_stamp,lowtrack,hightrack,packed_bytes,"
         "unpacked_bytes,serial,serial_text,machine,machine_name,cpu,cpu_name,coprocessor,coprocessor_name,cpu_mhz,"
         "time_to_create,creator_version,needed_version,disk_type,disk_type_name,compression,compression_name,flags,"
         "header_crc,track_records,disk_key"},
        {RowKind::duplicate_member, "disk_key,group,path,status,message,answer,evidence,same_file"},
    };
    for (const auto& [kind, header] : headers) {
        std::string out;
        append_csv_header(out, kind);
        EXPECT_EQ(out, header + CSV_END);
    }
}

// Every column of every row kind is described in the manual page: the verdict's
// columns among the members of the JSON lines, the others in CATALOGUE or DUPLICATE GROUPS, so that a
// column added to the table and not to the page fails.
TEST(ResultColumns, TheManualPageDescribesEveryColumn) {
    std::ifstream file(std::string(QAX_SOURCE_DIRECTORY) + "/man/QaxScan.1", std::ios::binary);
    const std::string page(std::istreambuf_iterator<char>(file), {});
    // Gives the text from a heading up to the next one, or an empty string if the heading is
    // missing. For the last section the second find returns npos, and substr then stops at the end
    // of the page.
    const auto section = [&](const std::string& heading) {
        const std::size_t start = page.find(".SH " + heading + "\n");
        return start == std::string::npos ? std::string() : page.substr(start, page.find("\n.SH ", start + 1) - start);
    };
    const std::string json_lines = section("JSON LINES");
    const std::string catalogue = section("CATALOGUE") + section("DUPLICATE GROUPS");
    // A page that cannot be opened reads as empty and stops the test here, instead of failing once
    // for each column.
    ASSERT_FALSE(json_lines.empty());
    ASSERT_FALSE(catalogue.empty());
    for (const RowKind kind : {RowKind::result, RowKind::catalog_result, RowKind::duplicate_member}) {
        for (const std::string name : column_names(kind)) {
            // Letters and underscores on either side rule a match out, so a mention of cpu_name
            // does not count as a description of cpu.
            const std::regex word("(^|[^a-z_])" + name + "([^a-z_]|$)");
            // A column of the verdict has to stand alone on a bold line of the JSON section; a
            // mention in running text there is not enough.
            const bool verdict_column = std::regex_search(json_lines, std::regex("\n\\.B " + name + "\n"));
            EXPECT_TRUE(verdict_column || std::regex_search(catalogue, word)) << name;
        }
    }
}

}  // namespace
