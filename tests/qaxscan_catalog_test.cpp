// SPDX-License-Identifier: MIT
// QaxScan's catalogue against QaxInfo's report of the same archives, item by item,
// and its disk keys and duplicate groups on archives of one disk packed in other ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "disk_key.h"
#include "program_runner.h"
#include "result_columns.h"

namespace {

namespace fs = std::filesystem;

// Four archives for each of the six cases catalog_archive tells apart by index % 6. The test finds
// an archive's row by its index, so the names D00 to D23 must sort as their numbers do.
constexpr int ARCHIVES = 24;

// Archive `index`: a header drawn from a generator seeded with the index (codes with
// and without names, no serial, flags, any creation time), and now and then a fault
// the catalogue must look past or stop at.
Bytes catalog_archive(int index) {
    // The standard fixes the numbers mt19937 gives for a seed, so the index in a failure message
    // is enough to make that archive again. All fields draw from one sequence: a draw added or
    // skipped shifts what the later fields get.
    std::mt19937 generator(static_cast<std::uint32_t>(index));
    const auto draw = [&] { return static_cast<std::uint32_t>(generator()); };
    const auto below = [&](std::uint32_t limit) { return draw() % limit; };
    ArchiveImage image = typical_archive();
    InfoHeader& info = image.info;
    info.general_info = static_cast<std::uint32_t>(draw());
    info.creation_time = static_cast<std::int32_t>(draw());
    // The drawn number becomes an int before the subtraction, which in unsigned arithmetic would
    // wrap: 30 gives -70, and the range is -100 to 99. Nothing keeps lowtrack below hightrack.
    info.lowtrack = static_cast<std::int16_t>(static_cast<int>(below(200)) - 100);
    info.hightrack = static_cast<std::int16_t>(below(160));
    info.packed_bytes = static_cast<std::int32_t>(draw());
    info.unpacked_bytes = static_cast<std::int32_t>(draw());
    info.creator_serial = below(4) == 0 ? 0 : static_cast<std::uint32_t>(draw());
    info.cpu_type = static_cast<std::uint16_t>(below(20));
    info.coprocessor_type = static_cast<std::uint16_t>(below(9));
    info.machine_type = static_cast<std::uint16_t>(below(4) == 0 ? draw() : below(6));
    // About a third of the archives have speed 0, the case items_from_report fills in with 0.00.
    // The limit 32768 keeps the others at 32767 or less, the most an int16_t holds.
    info.cpu_speed = static_cast<std::int16_t>(below(3) == 0 ? 0 : below(32768));
    info.create_seconds = static_cast<std::int32_t>(below(100000));
    info.creator_version = static_cast<std::int16_t>(below(1000));
    info.needed_version = static_cast<std::int16_t>(below(1000));
    info.disk_type = static_cast<std::uint16_t>(below(8));
    info.compression_mode = static_cast<std::uint16_t>(below(7));
    const std::uint32_t tracks = below(12);
    for (std::uint32_t number = 0; number < tracks; ++number) {
        TrackRecord record = make_track(static_cast<std::int16_t>(number), pseudo_random_bytes(1 + below(900), draw()));
        record.header.USUM = static_cast<std::uint16_t>(draw());
        record.header.Ulength = static_cast<std::uint16_t>(draw());
        image.tracks.push_back(record);
    }
    switch (index % 6) {
    case 1:
        // below(12) can give 0, and an archive without tracks has no first record to damage.
        if (tracks > 0) {
            image.tracks[0].right_data_crc = false;
            image.tracks[0].header.DCRC ^= 1;
        }
        break;
    case 2:
        image.right_info_crc = false;
        image.info.info_crc = 1;
        break;
    case 3:
        image.magic = false;
        break;
    case 4:
        image.trailing = Bytes{'T', 'X', 1, 2};
        break;
    default:
        break;
    }
    return build_archive(image);
}

// getline gives no part after a final separator, so that empty part is added by hand: "a,b," gives
// three parts, the last one empty. A row ending in empty cells keeps its cell count this way. An
// empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

// Cuts at the first place the label stands in the line, and gives an empty text where it does not
// stand at all.
std::string after(const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    return at == std::string::npos ? std::string() : line.substr(at + label.size());
}

// The catalogue's items, by column name, that QaxInfo's report of the same archive
// shows under TZ=GMT0; empty when QaxInfo reports no header.
std::map<std::string, std::string> items_from_report(const std::string& report) {
    std::map<std::string, std::string> items;
    const std::vector<std::string> lines = split(report, '\n');
    std::size_t rows = 0;
    bool in_listing = false;
    for (std::string line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with(" File: ")) {
            items["file_size"] = after(line, "  Size: ").substr(0, after(line, "  Size: ").find(' '));
            // "Mon Jul 01 12:00:00 1991" as 1991-07-01T12:00:00Z.
            const std::string created = after(line, "  Created: ");
            const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
            // The place of the name in the list, divided by its three letters: "Jul" stands at 18,
            // so 18 / 3 + 1 is 7. The fixed positions below hold for any 32-bit time, whose years,
            // 1901 to 2038, have four digits.
            const int month = static_cast<int>(months.find(created.substr(4, 3)) / 3 + 1);
            items["created"] = created.substr(20, 4) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" +
                               created.substr(8, 2) + "T" + created.substr(11, 8) + "Z";
        } else if (line.starts_with(" Lowtrack in Archive: ")) {
            // Through a number and back, so that padding and whatever follows the digits drop out
            // while a minus sign stays.
            items["lowtrack"] = std::to_string(std::stoi(after(line, "Lowtrack in Archive: ")));
            items["hightrack"] = std::to_string(std::stoi(after(line, "Hightrack in Archive: ")));
        } else if (line.starts_with(" Packed Bytes: ")) {
            items["packed_bytes"] = std::to_string(std::stol(after(line, "Packed Bytes: ")));
            items["unpacked_bytes"] = after(line, "UnPacked Bytes: ");
        } else if (line.starts_with(" Serial Number of Creator: ")) {
            items["serial_text"] = after(line, ": ");
        } else if (line.starts_with(" Machine Used: ")) {
            items["machine_name"] = after(line, ": ");
        } else if (line.starts_with(" Machine CPU: ")) {
            items["cpu_name"] = after(line, ": ");
        } else if (line.starts_with(" CPU Coprocessor: ")) {
            items["coprocessor_name"] = after(line, ": ");
        } else if (line.starts_with(" CPU Speed (Aprrox.): ")) {
            const std::string speed = after(line, ": ");
            items["cpu_mhz"] = speed.substr(0, speed.find(' '));
        } else if (line.starts_with(" Time to Create Archive: ")) {
            const std::string time = after(line, ": ");
            // Minutes and seconds back to seconds: 1 and 40 give 1 * 60 + 40 = 100. stoul stops at
            // the first character that is no digit, so the units need no cutting.
            items["time_to_create"] = std::to_string(std::stoul(time) * 60 + std::stoul(after(time, "mins. ")));
        } else if (line.starts_with(" Version Number of Creator: ")) {
            items["creator_version"] = after(line, ": ");
        } else if (line.starts_with(" Version Needed to Extract: ")) {
            items["needed_version"] = after(line, ": ");
        } else if (line.starts_with(" Disktype of Archive: ")) {
            items["disk_type_name"] = after(line, ": ");
        } else if (line.starts_with(" Compression Mode Used: ")) {
            items["compression_name"] = after(line, ": ");
        } else if (line.starts_with(" General Info: ")) {
            std::string flags = after(line, ": ");
            // The report's list of flags ends in one character more than the catalogue's cell,
            // which is cut here; a line without flags stays empty.
            items["flags"] = flags.empty() ? flags : flags.substr(0, flags.size() - 1);
        } else if (line.starts_with(" Info Header CRC: ")) {
            items["header_crc"] = after(line, ": ");
        } else if (line.starts_with(" -----")) {
            // From this rule on, each line that is not blank and starts with none of the labels
            // above counts as one track record.
            in_listing = true;
        } else if (in_listing && !line.empty()) {
            ++rows;
        }
    }
    if (!items.empty()) {
        // Added after the loop and only to a map that holds something: the caller takes an empty
        // map for a report without a header. try_emplace leaves a speed the report did show as it
        // is.
        items.try_emplace("cpu_mhz", "0.00");
        items["track_records"] = std::to_string(rows);
    }
    return items;
}

// The catalogue in CSV, each cell by the name its header row gives it, which must be
// the column table's: a column added to the table is checked here without a word
// of this test changed, and one that QaxInfo shows is compared with it.
TEST(QaxScanCatalog, EveryItemIsWhatQaxInfoReports) {
    const TemporaryDirectory directory;
    for (int index = 0; index < ARCHIVES; ++index) {
        write_file(directory.path / formatted("D%02d.QAX", index), catalog_archive(index));
    }
    // Set before either program runs, since both take it from the environment; the Z that
    // items_from_report puts after a time is true only under GMT.
    set_environment("TZ", "GMT0");
    const ProgramRun scan = run_program(QAXSCAN_PATH, {"-q", "--catalog", "--csv", directory.path.string()});
    std::vector<std::string> lines = split(scan.out, '\n');
    // The header row, 24 rows and the empty part split adds after the last line end, 26 in all. It
    // is an ASSERT because the loops below index these lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ARCHIVES) + 2) << scan.out;
    ASSERT_TRUE(lines.back().empty());
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // No cell here holds a comma or a quote, so none is quoted.
        ASSERT_EQ(line.find('"'), std::string::npos) << line;
    }
    const std::vector<std::string> names = split(lines[0], ',');
    const std::span<const char* const> table = column_names(RowKind::catalog_result);
    ASSERT_EQ(names, std::vector<std::string>(table.begin(), table.end()));
    for (int index = 0; index < ARCHIVES; ++index) {
        const std::vector<std::string> cells = split(lines[static_cast<std::size_t>(index) + 1], ',');
        ASSERT_EQ(cells.size(), names.size()) << lines[static_cast<std::size_t>(index) + 1];
        std::map<std::string, std::string> row;
        for (std::size_t column = 0; column < names.size(); ++column) {
            row[names[column]] = cells[column];
        }
        const fs::path archive = directory.path / formatted("D%02d.QAX", index);
        ASSERT_EQ(row["path"], archive.string());
        const ProgramRun info = run_program(QAXINFO_PATH, {archive.string()});
        const std::map<std::string, std::string> expected = items_from_report(info.out);
        if (expected.empty()) {
            // A wrong information header CRC leaves the key of the tracks, if any, after empty items.
            const bool keyed = !row["disk_key"].empty();
            EXPECT_TRUE(!keyed || row["status"] == "13") << index;
            EXPECT_EQ(row["disk_key"].size(), keyed ? 32u : 0u) << index;
            // The items are the columns from file_size up to, but not including, disk_key, found
            // by name so that a column added between them is checked too.
            const auto first_item = std::find(names.begin(), names.end(), "file_size");
            for (auto name = first_item; name != std::find(first_item, names.end(), "disk_key"); ++name) {
                EXPECT_EQ(row[*name], "") << *name << " of archive " << index;
            }
            EXPECT_NE(info.status, 0) << index;
            continue;
        }
        for (const auto& [name, value] : expected) {
            ASSERT_TRUE(row.contains(name)) << name;
            EXPECT_EQ(row[name], value) << name << " of archive " << index;
        }
        // A label reworded in the report would drop its item from the map without failing the loop
        // above; the count catches that. It is the 18 items read from lines, the speed among them
        // even when filled in, and track_records.
        EXPECT_EQ(expected.size(), 19u) << index;
    }
    set_environment("TZ", nullptr);
}

// The 80-track disk of the sample archive, packed as `mode` (every track too) at
// `created`, with `serial`, as `machine` made it.
ArchiveImage packed_disk(std::uint16_t mode, std::int32_t created, std::uint32_t serial, std::uint16_t machine,
                         std::size_t packed_length) {
    ArchiveImage image = typical_archive();
    image.info.compression_mode = mode;
    image.info.creation_time = created;
    image.info.creator_serial = serial;
    image.info.machine_type = machine;
    for (int number = 0; number < 80; ++number) {
        TrackRecord record = make_track(static_cast<std::int16_t>(number),
                                        pseudo_random_bytes(packed_length, static_cast<std::uint32_t>(number + mode)));
        record.header.Ulength = 11264;
        record.header.USUM = static_cast<std::uint16_t>(0x1234 + number);
        record.header.Cmode = static_cast<std::uint8_t>(mode);
        image.tracks.push_back(record);
    }
    return image;
}

TEST(QaxScanCatalog, ArchivesOfOneDiskShareTheirKeyAndAreGrouped) {
    const TemporaryDirectory directory;
    const fs::path& root = directory.path;
    // The three differ in mode, creation time, serial, machine and packed length, one time even
    // being negative, and must still give one key.
    write_file(root / "a.qax", build_archive(packed_disk(3, 678369600, ~0x12345u, 1, 700)));
    write_file(root / "b.qax", build_archive(packed_disk(4, 700000000, 0, 2, 500)));
    write_file(root / "c.qax", build_archive(packed_disk(0, -5, 7, 4, 1100)));
    Bytes damaged = build_archive(packed_disk(1, 1, 1, 1, 900));
    // The packed data of the last track ends the file, so the tenth byte from the end lies in its
    // 900 bytes. Its header stays whole, which leaves the disk key as it was.
    damaged[damaged.size() - 10] ^= 0xFF;
    write_file(root / "d.qax", damaged);
    // One changed USUM, one changed Ulength: other disks.
    ArchiveImage other = packed_disk(3, 678369600, ~0x12345u, 1, 700);
    other.tracks[5].header.USUM ^= 1;
    write_file(root / "e.qax", build_archive(other));
    // The second XOR puts the USUM back, so f.qax differs from a.qax in one Ulength alone.
    other.tracks[5].header.USUM ^= 1;
    other.tracks[5].header.Ulength ^= 1;
    write_file(root / "f.qax", build_archive(other));
    // Written out and not computed here: a change in how the key is made fails this test even when
    // the archives still agree with one another.
    const std::string key = "1003c11803400ed65bafdd07324d0eb0";
    const ProgramRun run = run_program(QAXSCAN_PATH, {"--duplicates", root.string()});
    const auto path = [&](const char* name) { return (root / name).string(); };
    // Lines come in path order. e.qax and f.qax have keys of their own and so no line. The two
    // CRCs are copied from the output, so this comparison checks the words around them but not
    // their values.
    EXPECT_EQ(run.out, platform_text(key + "\t0\t" + path("a.qax") + "\n" + key + "\t0\t" + path("b.qax") + "\n" + key +
                                     "\t0\t" + path("c.qax") + "\n" + key + "\t18\t" + path("d.qax") +
                                     "\tData CRC Error.  O:" + run.out.substr(run.out.find("O:") + 2, 4) +
                                     "  N:" + run.out.substr(run.out.find("N:") + 2, 4) +
                                     "\tcandidates\t80 of 80 tracks agree, none differs, but only 1 of the 4 "
                                     "needed tell disks apart\n"));
    // e and f share every track but the sixth with a: d's key is a's, yet one track
    // of a's own is too little to stake a twin on.
    EXPECT_TRUE(run.err.starts_with("QaxScan: 6 archives checked, 5 OK, 1 damaged (status 18: 1), 1 group of "
                                    "archives of one disk, 0 damaged archives have an intact twin, 1 has "
                                    "candidates, 0 have no twin found, 0 have no evidence, "))
        << run.err;
    EXPECT_EQ(run.status, 1);

    // The group holds a damaged archive, so --damaged leaves it whole, intact members included.
    // Once d.qax is gone the same group has nothing damaged and is left out.
    const ProgramRun only_damaged = run_program(QAXSCAN_PATH, {"-q", "--duplicates", "--damaged", root.string()});
    EXPECT_EQ(only_damaged.out, run.out);
    std::filesystem::remove(root / "d.qax");
    const ProgramRun intact = run_program(QAXSCAN_PATH, {"-q", "--duplicates", "--damaged", root.string()});
    EXPECT_EQ(intact.out, "");
    EXPECT_EQ(intact.status, 0);
}

// A check keeps the first 4,096 records of an archive and takes the key over every
// record: one with more keeps its key of them all, and a damaged copy with as many
// trustworthy records is its twin by that key alone.
TEST(QaxScanCatalog, AnArchiveOfMoreRecordsThanAreKeptIsKeyedAndMatchedByAllOfThem) {
    const TemporaryDirectory directory;
    const fs::path& root = directory.path;
    ArchiveImage image = typical_archive();
    // The expected key is built beside the archive from the same headers. Each header must have
    // its USUM before it is added, or the key would be that of another disk.
    DiskKeyHasher hasher{};
    start_disk_key(hasher);
    for (std::uint32_t number = 0; number < 5000; ++number) {
        TrackRecord record = make_track(static_cast<std::int16_t>(number), pseudo_random_bytes(8, number));
        // 7919 is odd, so its multiples stay distinct in 16 bits for all 5000 records: record 9
        // gets 71271 - 65536 = 5735.
        record.header.USUM = static_cast<std::uint16_t>(number * 7919);
        image.tracks.push_back(record);
        add_track_to_disk_key(hasher, record.header);
    }
    const std::string key = disk_key_text(finished_disk_key(hasher)).text;
    write_file(root / "a.qax", build_archive(image));
    // The last record lies beyond the 4,096 that are kept. A wrong data CRC leaves its header
    // trustworthy, so the key still covers 5000 records.
    image.tracks[4999].right_data_crc = false;
    image.tracks[4999].header.DCRC = 1;
    write_file(root / "b.qax", build_archive(image));
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", "--duplicates", root.string()});
    // The second line is the damaged copy's. Its message is cut out of the output and put into the
    // expected text, so the check of its first words below is what holds it to the right fault.
    const std::string damaged_line = run.out.substr(run.out.find('\n') + 1);
    const std::string message = damaged_line.substr(damaged_line.find("Data CRC"),
                                                    damaged_line.find("\tintact") - damaged_line.find("Data CRC"));
    EXPECT_EQ(run.out, platform_text(key + "\t0\t" + (root / "a.qax").string() + "\n" + key + "\t18\t" +
                                     (root / "b.qax").string() + "\t" + message +
                                     "\tintact twin\t5000 of 5000 tracks agree, none differs\n"));
    EXPECT_TRUE(message.starts_with("Data CRC Error.")) << message;
    EXPECT_EQ(run.status, 1);
}

}  // namespace
