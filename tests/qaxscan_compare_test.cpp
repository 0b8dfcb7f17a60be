// SPDX-License-Identifier: MIT
// QaxScan --compare run as the built program: a collection catalogued, changed in
// every way a keeper meets, and compared again; whole outputs byte for byte, in
// each form, with the statuses; and catalogues that are none, each refused by its line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Expected CSV output passes through platform_text before it is compared, so this is the line end
// as it stands before that step.
const std::string CSV_END = "\n";
#else
const std::string CSV_END = "\r\n";
#endif

// An intact archive of the disk `disk`: two tracks whose USUM, and so the disk key,
// differ from one disk to the next while the file's size stays the same.
ArchiveImage disk_image(std::uint16_t disk) {
    // Seeds and USUMs are kept apart by disk: disk 1 has seeds 2 and 3 and USUMs 16 and 17, disk 2
    // has seeds 4 and 5 and USUMs 32 and 33. The constant length of 600 bytes is what keeps the
    // file sizes equal, so a replaced disk cannot be told by its size.
    ArchiveImage image = typical_archive();
    for (std::int16_t number = 0; number < 2; ++number) {
        TrackRecord track = make_track(number, pseudo_random_bytes(600, disk * 2U + static_cast<unsigned>(number)));
        track.header.USUM = static_cast<std::uint16_t>(disk * 16 + number);
        image.tracks.push_back(track);
    }
    return image;
}

Bytes intact_disk(std::uint16_t disk) { return build_archive(disk_image(disk)); }

// The disk with one bit of its last track's data flipped, and QaxCheck's message for it.
Bytes rotted_disk(std::uint16_t disk, std::string& message) {
    const ArchiveImage image = disk_image(disk);
    Bytes bytes = build_archive(image);
    const Bytes& packed = image.tracks.back().packed;
    Bytes damaged = packed;
    damaged[7] ^= 0x10;
    // The last track's packed data ends the file, so its byte 7 is found from the end. The same
    // bit is flipped in the copy above, which gives the message its second CRC; the first is that
    // of the data before the flip.
    bytes[bytes.size() - packed.size() + 7] ^= 0x10;
    message = formatted("Data CRC Error.  O:%04X  N:%04X", unsigned{crc16(packed.data(), packed.size())},
                        unsigned{crc16(damaged.data(), damaged.size())});
    return bytes;
}

// The disk with one bit of its last track header's USUM flipped, and QaxCheck's message
// for it: the track's record is no longer trustworthy, so the disk key covers the first alone.
Bytes header_rotted_disk(std::uint16_t disk, std::string& message) {
    ArchiveImage image = disk_image(disk);
    TrackRecord& last = image.tracks.back();
    // The CRCs are set first and the bit flipped afterwards, so the header keeps the HCRC of its
    // former content. In the other order the two would agree and there would be no fault. The
    // message gives that stored HCRC after O: and the CRC of the header as it now stands after N:.
    last.header = with_right_crcs(last.header, last.packed);
    last.header.USUM ^= 0x0001;
    last.right_header_crc = false;
    message = formatted("Header CRC Error.  O:%04X  N:%04X.", unsigned{last.header.HCRC},
                        unsigned{track_header_crc(last.header)});
    return build_archive(image);
}

// The disk cut one byte short.
Bytes cut_disk(std::uint16_t disk) {
    // The missing byte is the last one of the second track's data, so the fault is a short read
    // and not a wrong CRC.
    Bytes bytes = intact_disk(disk);
    bytes.pop_back();
    return bytes;
}

const std::string CUT_MESSAGE = "File IO error. Short Read";

// Doubles backslashes, which Windows paths are full of, and escapes nothing else: a text with a
// quote or a control character would not come out as valid JSON.
std::string json_text(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return escaped;
}

// Nothing may be written to the error stream, even for a collection with damaged archives, whose
// verdicts belong in the catalogue itself. The status is not checked here.
std::string catalogue(const fs::path& root, const char* form) {
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", "--catalog", form, root.string()});
    EXPECT_EQ(run.err, "");
    return run.out;
}

// Writes the JSON catalogue of `root` to `file`, the earlier catalogue of a comparison; returns `file`.
fs::path write_json_catalogue(const fs::path& root, const fs::path& file) {
    // Callers put the file beside the folder they scan and not in it, so the catalogue is no part
    // of the collection it describes.
    const std::string written = catalogue(root, "--json");
    write_file(file, Bytes(written.begin(), written.end()));
    return file;
}

// One change in the collection, and the line it must give in each form.
struct ChangeCase {
    const char* change;
    std::string text;
    std::string json;
    std::string csv;
};

// A collection catalogued, then changed once in each way; `root` holds it as it is now.
struct ChangedCollection {
    // Members are initialised in the order they are declared, so the directory must stay ahead of
    // root, whose initialiser uses its path.
    TemporaryDirectory directory;
    fs::path root = directory.path / "disks";
    std::string json_catalogue;
    std::string csv_catalogue;
    std::vector<ChangeCase> cases;

    std::string path(const char* name) const { return (root / name).string(); }

    // Works in two halves: the first writes the collection and takes both catalogues, the second
    // changes the files and builds the lines expected. The messages are gathered on the way, from
    // the helpers that do the damage, since their CRCs depend on the data.
    ChangedCollection() {
        fs::create_directories(root);
        std::string rotted_message;
        std::string was_damaged_message;
        write_file(root / "a-kept.qax", intact_disk(1));
        write_file(root / "b-removed.qax", intact_disk(2));
        write_file(root / "d-moved.qax", intact_disk(4));
        // The same disk as z-twin-stays.qax, so one key stands twice in the catalogue. The file
        // renamed later must pair with the path that went, not with the one that stayed.
        write_file(root / "e-twin.qax", intact_disk(5));
        write_file(root / "f-rots.qax", intact_disk(6));
        write_file(root / "g-mended.qax", rotted_disk(7, was_damaged_message));
        // Disk 8 now and disk 9 later, both intact and of one size, so status and message are the
        // same before and after. What tells other-disk from unchanged is the disk key.
        write_file(root / "h-replaced.qax", intact_disk(8));
        write_file(root / "i-damaged-otherwise.qax", rotted_disk(10, rotted_message));
        std::string header_mended_message;
        write_file(root / "j-header-rots.qax", intact_disk(11));
        write_file(root / "k-header-mended.qax", header_rotted_disk(12, header_mended_message));
        write_file(root / "z-twin-stays.qax", intact_disk(5));
        // Both catalogues have to be taken before the first change below; one taken later would
        // already hold part of what the comparison should find.
        json_catalogue = catalogue(root, "--json");
        csv_catalogue = catalogue(root, "--csv");

        std::string rot_message;
        fs::remove(root / "b-removed.qax");
        write_file(root / "c-added.qax", intact_disk(3));
        fs::rename(root / "d-moved.qax", root / "d-moved-here.qax");
        fs::rename(root / "e-twin.qax", root / "e-twin-moved.qax");
        // A bit flipped in the data leaves the track headers alone, so the disk key stays that of
        // the intact archive and the change is one of verdict only.
        write_file(root / "f-rots.qax", rotted_disk(6, rot_message));
        write_file(root / "g-mended.qax", intact_disk(7));
        write_file(root / "h-replaced.qax", intact_disk(9));
        // Still disk 10, damaged before and after, but from a wrong data CRC (18) to a short read
        // (17): that makes it other-fault and not now-damaged.
        write_file(root / "i-damaged-otherwise.qax", cut_disk(10));
        std::string header_rot_message;
        write_file(root / "j-header-rots.qax", header_rotted_disk(11, header_rot_message));
        write_file(root / "k-header-mended.qax", intact_disk(12));

        const auto json_path = [&](const char* name) { return json_text(path(name)); };
        // In the order of the output, which is path order, with a missing archive at its old path
        // and a moved one at its new path. The text form drops empty fields at the end of a line,
        // JSON leaves out members that do not apply, and CSV keeps nine cells in each row.
        // a-kept.qax and z-twin-stays.qax have no entry because they are unchanged.
        cases = {
            {"missing", "missing\t\t" + path("b-removed.qax") + "\t\t0\n",
             "{\"change\":\"missing\",\"path\":\"" + json_path("b-removed.qax") +
                 "\",\"old_status\":0,\"old_message\":\"\"}\n",
             "missing," + path("b-removed.qax") + ",,,0,,,," + CSV_END},
            {"new", "new\t0\t" + path("c-added.qax") + "\n",
             "{\"change\":\"new\",\"path\":\"" + json_path("c-added.qax") + "\",\"status\":0,\"message\":\"\"}\n",
             "new," + path("c-added.qax") + ",0,,,,,," + CSV_END},
            {"moved", "moved\t0\t" + path("d-moved-here.qax") + "\t\t0\t\t" + path("d-moved.qax") + "\n",
             "{\"change\":\"moved\",\"path\":\"" + json_path("d-moved-here.qax") +
                 "\",\"status\":0,\"message\":\"\",\"old_status\":0,\"old_message\":\"\",\"old_path\":\"" +
                 json_path("d-moved.qax") + "\"}\n",
             "moved," + path("d-moved-here.qax") + ",0,,0,," + path("d-moved.qax") + ",," + CSV_END},
            // Its twin stays where it was and is unchanged: only the archive gone pairs.
            {"moved", "moved\t0\t" + path("e-twin-moved.qax") + "\t\t0\t\t" + path("e-twin.qax") + "\n",
             "{\"change\":\"moved\",\"path\":\"" + json_path("e-twin-moved.qax") +
                 "\",\"status\":0,\"message\":\"\",\"old_status\":0,\"old_message\":\"\",\"old_path\":\"" +
                 json_path("e-twin.qax") + "\"}\n",
             "moved," + path("e-twin-moved.qax") + ",0,,0,," + path("e-twin.qax") + ",," + CSV_END},
            {"now-damaged", "now-damaged\t18\t" + path("f-rots.qax") + "\t" + rot_message + "\t0\n",
             "{\"change\":\"now-damaged\",\"path\":\"" + json_path("f-rots.qax") + "\",\"status\":18,\"message\":\"" +
                 rot_message + "\",\"old_status\":0,\"old_message\":\"\"}\n",
             "now-damaged," + path("f-rots.qax") + ",18," + rot_message + ",0,,,," + CSV_END},
            {"now-ok", "now-ok\t0\t" + path("g-mended.qax") + "\t\t18\t" + was_damaged_message + "\n",
             "{\"change\":\"now-ok\",\"path\":\"" + json_path("g-mended.qax") +
                 "\",\"status\":0,\"message\":\"\",\"old_status\":18,\"old_message\":\"" + was_damaged_message +
                 "\"}\n",
             "now-ok," + path("g-mended.qax") + ",0,,18," + was_damaged_message + ",,," + CSV_END},
            {"other-disk", "other-disk\t0\t" + path("h-replaced.qax") + "\t\t0\n",
             "{\"change\":\"other-disk\",\"path\":\"" + json_path("h-replaced.qax") +
                 "\",\"status\":0,\"message\":\"\",\"old_status\":0,\"old_message\":\"\"}\n",
             "other-disk," + path("h-replaced.qax") + ",0,,0,,,," + CSV_END},
            {"other-fault",
             "other-fault\t17\t" + path("i-damaged-otherwise.qax") + "\t" + CUT_MESSAGE + "\t18\t" + rotted_message +
                 "\n",
             "{\"change\":\"other-fault\",\"path\":\"" + json_path("i-damaged-otherwise.qax") +
                 "\",\"status\":17,\"message\":\"" + CUT_MESSAGE + "\",\"old_status\":18,\"old_message\":\"" +
                 rotted_message + "\"}\n",
             "other-fault," + path("i-damaged-otherwise.qax") + ",17," + CUT_MESSAGE + ",18," + rotted_message + "," +
                 ",," + CSV_END},
            // The keys differ, since a damaged archive's covers its trustworthy records
            // alone, yet the disk is the same: the verdicts tell the change.
            {"now-damaged", "now-damaged\t16\t" + path("j-header-rots.qax") + "\t" + header_rot_message + "\t0\n",
             "{\"change\":\"now-damaged\",\"path\":\"" + json_path("j-header-rots.qax") +
                 "\",\"status\":16,\"message\":\"" + header_rot_message + "\",\"old_status\":0,\"old_message\":\"\"}\n",
             "now-damaged," + path("j-header-rots.qax") + ",16," + header_rot_message + ",0,,,," + CSV_END},
            {"now-ok", "now-ok\t0\t" + path("k-header-mended.qax") + "\t\t16\t" + header_mended_message + "\n",
             "{\"change\":\"now-ok\",\"path\":\"" + json_path("k-header-mended.qax") +
                 "\",\"status\":0,\"message\":\"\",\"old_status\":16,\"old_message\":\"" + header_mended_message +
                 "\"}\n",
             "now-ok," + path("k-header-mended.qax") + ",0,,16," + header_mended_message + ",,," + CSV_END},
        };
    }

    // Saves beside the folder `disks`, so the scans of root do not meet the catalogue.
    fs::path saved(const char* name, const std::string& text) const {
        const fs::path file = directory.path / name;
        write_file(file, Bytes(text.begin(), text.end()));
        return file;
    }
};

TEST(QaxScanCompare, EachChangeGivesItsLineInEveryForm) {
    const ChangedCollection c;
    for (const char* catalogue_form : {"json", "csv"}) {
        // Compared with a std::string, so that the characters are compared and not the two
        // pointers. What follows is the same for both forms: a comparison may not depend on which
        // one the earlier catalogue was written in.
        const fs::path old = c.saved(catalogue_form,
                                     catalogue_form == std::string("json") ? c.json_catalogue : c.csv_catalogue);
        std::string text;
        std::string json;
        std::string csv = "change,path,status,message,old_status,old_message,old_path,reason,old_reason" + CSV_END;
        std::string damaged;
        for (const ChangeCase& change : c.cases) {
            text += change.text;
            json += change.json;
            csv += change.csv;
            // Picks the lines --damaged should leave. The status stands after the first tab, so a
            // line whose first "\t0\t" begins at that tab is of an intact archive: "now-ok\t0\t"
            // has both at 6 and is dropped. A missing archive has an empty status there, so its
            // line stays.
            if (change.text.find("\t0\t") != change.text.find('\t')) {
                damaged += change.text;
            }
        }
        const std::string compare = "--compare=" + old.string();
        const ProgramRun as_text = run_program(QAXSCAN_PATH, {compare, c.root.string()});
        EXPECT_EQ(as_text.out, platform_text(text)) << catalogue_form;
        EXPECT_EQ(as_text.status, 1);
        // Eleven are the files there now; the missing one is in the changes but not among the
        // archives checked. The three damaged are f-rots (18), i-damaged-otherwise (17) and
        // j-header-rots (16).
        EXPECT_TRUE(as_text.err.starts_with(
            "QaxScan: 11 archives checked, 8 OK, 3 damaged (status 16: 1, status 17: 1, status 18: 1), changes "
            "since the catalogue: 1 new, 1 missing, 2 moved, 2 now-damaged, 2 now-ok, 1 other-disk, 1 other-fault, "
            "2 unchanged, "))
            << as_text.err;
        EXPECT_EQ(run_program(QAXSCAN_PATH, {"-q", "--json", compare, c.root.string()}).out, platform_text(json));
        EXPECT_EQ(run_program(QAXSCAN_PATH, {"-q", "--csv", compare, c.root.string()}).out, platform_text(csv));
        // Without -q the summary goes to the error stream, here as JSON. --damaged shortens the
        // lines, but the counts are still those of the whole comparison.
        const ProgramRun json_summary = run_program(QAXSCAN_PATH, {"--json", "--damaged", compare, c.root.string()});
        EXPECT_NE(json_summary.err.find(",\"changes\":{\"new\":1,\"missing\":1,\"moved\":2,\"now-damaged\":2,"
                                        "\"now-ok\":2,\"other-disk\":1,\"other-fault\":1,\"unchanged\":2},"),
                  std::string::npos)
            << json_summary.err;
        EXPECT_EQ(run_program(QAXSCAN_PATH, {"-q", "--damaged", compare, c.root.string()}).out, platform_text(damaged));
    }
}

// Paths given that name no file: the system's reason is in the catalogue, in the scan,
// and in the change lines after every field they had before there were reasons.
TEST(QaxScanCompare, TheSystemsReasonsComeAfterEveryOtherFieldInEachForm) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "given";
    fs::create_directories(root);
    const auto path = [&](const char* name) { return (root / name).string(); };
    write_file(root / "goes.qax", intact_disk(1));
    // The paths are given one by one, because a file that is absent gets a verdict only when it is
    // named; a scan of its folder would not list it. At this point goes.qax is the one that
    // exists.
    const std::string json_catalogue = run_program(QAXSCAN_PATH,
                                                   {"-q", "--catalog", "--json", path("comes.qax"), path("goes.qax"),
                                                    path("missing-then.qax"), path("stays-absent.qax")})
                                           .out;
    const std::string csv_catalogue = run_program(QAXSCAN_PATH,
                                                  {"-q", "--catalog", "--csv", path("comes.qax"), path("goes.qax"),
                                                   path("missing-then.qax"), path("stays-absent.qax")})
                                          .out;
    // From here the two have changed places: comes.qax exists and goes.qax does not. Both
    // catalogues were taken above, before this.
    write_file(root / "comes.qax", intact_disk(2));
    fs::remove(root / "goes.qax");

    // Asked for at run time, since the wording is the system's and differs between platforms.
    const std::string reason = file_not_found_reason();
    const auto message = [&](const char* name) { return "Can't open input file " + path(name) + " ."; };
    const auto json_message = [&](const char* name) { return json_text(message(name)); };
    const auto json_path = [&](const char* name) { return json_text(path(name)); };
    // The fields are change, status, path, message, old status, old message, old path, reason and
    // old reason. The empty ones in between are kept, so a reason can be told from an old reason
    // by its place: now-damaged has its reason eighth, now-ok its old reason ninth.
    // stays-absent.qax has the same fault both times and gets no line.
    const std::string text = "now-ok\t0\t" + path("comes.qax") + "\t\t11\t" + message("comes.qax") + "\t\t\t" + reason +
                             "\n" + "now-damaged\t11\t" + path("goes.qax") + "\t" + message("goes.qax") + "\t0\t\t\t" +
                             reason + "\n" + "missing\t\t" + path("missing-then.qax") + "\t\t11\t" +
                             message("missing-then.qax") + "\t\t\t" + reason + "\n" + "new\t11\t" +
                             path("new-absent.qax") + "\t" + message("new-absent.qax") + "\t\t\t\t" + reason + "\n";
    // In JSON the reasons need no empty places: a member appears under its own name where there is
    // one, after the members of the change.
    const std::string json = "{\"change\":\"now-ok\",\"path\":\"" + json_path("comes.qax") +
                             "\",\"status\":0,\"message\":\"\",\"old_status\":11,\"old_message\":\"" +
                             json_message("comes.qax") + "\",\"old_reason\":\"" + reason + "\"}\n" +
                             "{\"change\":\"now-damaged\",\"path\":\"" + json_path("goes.qax") +
                             "\",\"status\":11,\"message\":\"" + json_message("goes.qax") +
                             "\",\"old_status\":0,\"old_message\":\"\",\"reason\":\"" + reason + "\"}\n" +
                             "{\"change\":\"missing\",\"path\":\"" + json_path("missing-then.qax") +
                             "\",\"old_status\":11,\"old_message\":\"" + json_message("missing-then.qax") +
                             "\",\"old_reason\":\"" + reason + "\"}\n" + "{\"change\":\"new\",\"path\":\"" +
                             json_path("new-absent.qax") + "\",\"status\":11,\"message\":\"" +
                             json_message("new-absent.qax") + "\",\"reason\":\"" + reason + "\"}\n";
    // Both reason columns are in each row, so a row that has only a reason ends in a comma, and
    // one that has only an old reason has an empty cell before it.
    const std::string csv = "change,path,status,message,old_status,old_message,old_path,reason,old_reason" + CSV_END +
                            "now-ok," + path("comes.qax") + ",0,,11," + message("comes.qax") + ",,," + reason +
                            CSV_END + "now-damaged," + path("goes.qax") + ",11," + message("goes.qax") + ",0,,," +
                            reason + "," + CSV_END + "missing," + path("missing-then.qax") + ",,,11," +
                            message("missing-then.qax") + ",,," + reason + CSV_END + "new," + path("new-absent.qax") +
                            ",11," + message("new-absent.qax") + ",,,," + reason + "," + CSV_END;
    for (const std::string& written : {json_catalogue, csv_catalogue}) {
        const fs::path old = directory.path / "old";
        write_file(old, Bytes(written.begin(), written.end()));
        // The folder holds missing-then.qax, which is no more given by itself.
        const std::vector<std::string> now = {"--compare=" + old.string(), path("comes.qax"),        path("goes.qax"),
                                              path("new-absent.qax"),      path("stays-absent.qax"), root.string()};
        // The text form has no option of its own, so --quiet stands in its place, doubling the -q
        // given below, and the three runs can be built alike.
        for (const auto& [form, expected] :
             {std::pair<std::string, std::string>{"--quiet", text}, {"--json", json}, {"--csv", csv}}) {
            std::vector<std::string> words = {"-q", form};
            words.insert(words.end(), now.begin(), now.end());
            const ProgramRun run = run_program(QAXSCAN_PATH, words);
            EXPECT_EQ(run.out, platform_text(expected)) << form << "\n" << written;
            EXPECT_EQ(run.status, 1);
        }
        // The one unchanged is stays-absent.qax: a path that could not be opened then and cannot
        // be now is no change, though the archive is still damaged by its status.
        const ProgramRun summary = run_program(QAXSCAN_PATH, now);
        EXPECT_NE(summary.err.find("changes since the catalogue: 1 new, 1 missing, 0 moved, 1 now-damaged, 1 now-ok, 0 "
                                   "other-disk, 0 other-fault, 1 unchanged, "),
                  std::string::npos)
            << summary.err;
    }
}

// Separators as the other system writes them, in each form, on a folder whose name
// starts as a text escape would.
std::string with_other_separators(const std::string& catalogue, bool json) {
    // Goes through the whole catalogue character by character and rewrites the separator wherever
    // it stands, in a path or not.
    std::string changed;
    for (std::size_t at = 0; at < catalogue.size(); ++at) {
#ifdef _WIN32
        // In JSON a backslash is written as two characters. Both make one separator, so the second
        // is skipped here; taken singly they would become two slashes.
        if (json && catalogue.compare(at, 2, "\\\\") == 0) {
            changed += '/';
            ++at;
            continue;
        }
        if (!json && catalogue[at] == '\\') {
            changed += '/';
            continue;
        }
#else
        if (catalogue[at] == '/') {
            // The other direction: JSON needs the backslash escaped, so one slash becomes two
            // characters there and one in CSV.
            changed += json ? "\\\\" : "\\";
            continue;
        }
#endif
        changed += catalogue[at];
    }
    return changed;
}

TEST(QaxScanCompare, AnUnchangedCollectionGivesNoLineAndStatusZeroWithEitherSeparatorAndAnySpellingOfItsFolder) {
    TemporaryDirectory directory;
    // With backslashes the path reads \new\x41\tracks\one.qax, so a reader that took \n, \x41 or
    // \t for an escape would look for another name and report its archives as missing and new.
    const fs::path root = directory.path / "new" / "x41";
    fs::create_directories(root / "tracks");
    write_file(root / "tracks" / "one.qax", intact_disk(1));
    write_file(root / "two.qax", intact_disk(2));
    for (const bool json : {true, false}) {
        // The catalogue is of the directory above, and the scans below are of `new` in it. All the
        // archives lie in `new`, so nothing is left out of the comparison.
        const std::string written = catalogue(directory.path, json ? "--json" : "--csv");
        for (const std::string& text : {written, with_other_separators(written, json)}) {
            const fs::path old = directory.path / "old";
            write_file(old, Bytes(text.begin(), text.end()));
            // A "." name and a doubled separator name the same place.
            for (const fs::path& scanned : {directory.path / "new", directory.path / "." / "new",
                                            directory.path / "new" / "." / "", directory.path / "new" / "" / ""}) {
                const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", "--compare=" + old.string(), scanned.string()});
                EXPECT_EQ(run.out, "") << scanned << "\n" << text;
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(run.status, 0) << scanned << "\n" << text;
            }
        }
    }
}

TEST(QaxScanCompare, ACatalogueOfAFolderMovedShowsEveryArchiveWithAKeyMovedAndOfOneCopiedNone) {
    TemporaryDirectory directory;
    const fs::path here = directory.path / "here";
    const fs::path elsewhere = directory.path / "elsewhere";
    fs::create_directories(here / "b");
    std::string rotted_message;
    write_file(here / "a.qax", intact_disk(1));
    // Damaged in its data only, so it has a key by which it can pair; the lone byte of junk.qax
    // gives no key.
    write_file(here / "b" / "rotted.qax", rotted_disk(2, rotted_message));
    write_file(here / "junk.qax", Bytes{'x'});
    write_file(here / "twin-1.qax", intact_disk(3));
    write_file(here / "twin-2.qax", intact_disk(3));
    const fs::path old = write_json_catalogue(here, directory.path / "old");
    // The whole folder goes at once, so each old path leads nowhere while the same files are found
    // under the new one.
    fs::rename(here, elsewhere);
    const auto then = [&](const fs::path& name) { return (here / name).string(); };
    const auto now = [&](const fs::path& name) { return (elsewhere / name).string(); };
    // The old folder is not among the paths scanned. Its archives are therefore not missing, but
    // they can still be the origin of a move, because nothing is at their paths any more.
    const ProgramRun run = run_program(QAXSCAN_PATH, {"-q", "--compare=" + old.string(), elsewhere.string()});
    // Two archives of one disk pair in path order; one without a disk key never pairs.
    const std::string junk_message = "Can't find Info Header. Invalid QAX Archive.";
    // A move is reported with the verdicts of both times, so the rotted archive shows 18 twice.
    // junk.qax comes out as new, and its old path gets no line since it lies outside the scan.
    EXPECT_EQ(run.out,
              platform_text("moved\t0\t" + now("a.qax") + "\t\t0\t\t" + then("a.qax") + "\n" +                      //
                            "moved\t18\t" + now(fs::path("b") / "rotted.qax") + "\t" + rotted_message + "\t18\t" +  //
                            rotted_message + "\t" + then(fs::path("b") / "rotted.qax") + "\n" +                     //
                            "new\t12\t" + now("junk.qax") + "\t" + junk_message + "\n" +                            //
                            "moved\t0\t" + now("twin-1.qax") + "\t\t0\t\t" + then("twin-1.qax") + "\n" +            //
                            "moved\t0\t" + now("twin-2.qax") + "\t\t0\t\t" + then("twin-2.qax") + "\n"))
        << run.out;
    EXPECT_EQ(run.status, 1);

    // Copied, not moved: the old paths, which the scan was not given, hold files still.
    fs::copy(elsewhere, here, fs::copy_options::recursive);
    const ProgramRun copied = run_program(QAXSCAN_PATH, {"-q", "--compare=" + old.string(), elsewhere.string()});
    EXPECT_EQ(copied.out,
              platform_text("new\t0\t" + now("a.qax") + "\n" +                                                //
                            "new\t18\t" + now(fs::path("b") / "rotted.qax") + "\t" + rotted_message + "\n" +  //
                            "new\t12\t" + now("junk.qax") + "\t" + junk_message + "\n" +                      //
                            "new\t0\t" + now("twin-1.qax") + "\n" +                                           //
                            "new\t0\t" + now("twin-2.qax") + "\n"))
        << copied.out;
}

// Two disks whose first two tracks are the blank ones of their format, each cut in
// its second track at one length: the damaged archives' keys cover the shared tracks
// alone, so one going and the other coming is no move; the same file gone and come
// is, rotted on the way too.
TEST(QaxScanCompare, ADamagedArchiveMovesOnlyWithItsOwnInformationHeader) {
    const auto cut_disk_made = [](std::uint16_t disk, std::int32_t created) {
        ArchiveImage image = typical_archive();
        image.info.creation_time = created;
        for (std::int16_t number = 0; number < 4; ++number) {
            // Tracks 0 and 1 have the same seed and USUM on either disk. Tracks 2 and 3 depend on
            // the disk, with seeds 10 and 11 for disk 1 and 18 and 19 for disk 2, but they lie
            // beyond the cut.
            const bool blank = number < 2;
            TrackRecord track = make_track(
                number, pseudo_random_bytes(600, blank ? 7U : disk * 8U + static_cast<unsigned>(number)));
            track.header.USUM = static_cast<std::uint16_t>(blank ? 0x1111 : disk * 16 + number);
            image.tracks.push_back(track);
        }
        Bytes bytes = build_archive(image);
        // Leaves 996 bytes: 4 and 52 ahead of the tracks, the first track's 20 of header and 600
        // of data, then the second track's header and half its data. Since both disks are cut
        // alike, status, message and size are equal too.
        bytes.resize(4 + 52 + (20 + 600) + 20 + 300);
        return bytes;
    };
    TemporaryDirectory directory;
    const fs::path root = directory.path / "disks";
    fs::create_directories(root);
    write_file(root / "x.qax", cut_disk_made(1, 600000000));
    const fs::path old = write_json_catalogue(root, directory.path / "old");
    const std::string then = (root / "x.qax").string();
    const std::string now = (root / "y.qax").string();
    fs::remove(root / "x.qax");
    // The creation time is now the visible difference from the archive that went, apart from its
    // path. It stands in the information header, which the cut leaves whole.
    write_file(root / "y.qax", cut_disk_made(2, 700000000));
    const ProgramRun other = run_program(QAXSCAN_PATH, {"-q", "--compare=" + old.string(), root.string()});
    EXPECT_EQ(other.out, platform_text("missing\t\t" + then + "\t\t17\t" + CUT_MESSAGE + "\nnew\t17\t" + now + "\t" +
                                       CUT_MESSAGE + "\n"));
    EXPECT_EQ(other.status, 1);
    fs::remove(root / "y.qax");
    // The file of the first disk again, byte for byte, under the new name. Key and information
    // header both agree now, and two damaged archives pair as one moved.
    write_file(root / "y.qax", cut_disk_made(1, 600000000));
    const ProgramRun same = run_program(QAXSCAN_PATH, {"-q", "--compare=" + old.string(), root.string()});
    EXPECT_EQ(same.out,
              platform_text("moved\t17\t" + now + "\t" + CUT_MESSAGE + "\t17\t" + CUT_MESSAGE + "\t" + then + "\n"));
}

// The catalogue of a whole collection and a scan of part of it: what lies outside the
// paths scanned was not looked for, so it is not missing, and a scan of one folder
// that found all its archives ends with 0.
TEST(QaxScanCompare, AnArchiveOutsideThePathsScannedIsNotMissing) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "disks";
    fs::create_directories(root / "games");
    fs::create_directories(root / "work");
    write_file(root / "games" / "one.qax", intact_disk(1));
    write_file(root / "games" / "two.qax", intact_disk(2));
    write_file(root / "work" / "three.qax", intact_disk(3));
    write_file(root / "top.qax", intact_disk(4));
    const fs::path old = write_json_catalogue(root, directory.path / "old");
    const std::string compare = "--compare=" + old.string();
    // The catalogue lists four archives. The two in games are unchanged; top.qax and the one in
    // work are counted as not compared, so nothing drops out of the sums unseen.
    const ProgramRun games = run_program(QAXSCAN_PATH, {compare, (root / "games").string()});
    EXPECT_EQ(games.out, "");
    EXPECT_EQ(games.status, 0);
    EXPECT_NE(games.err.find("0 missing, 0 moved, 0 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 2 unchanged, 2 "
                             "not compared, "),
              std::string::npos)
        << games.err;
    // An archive gone from the paths scanned is missing still.
    fs::remove(root / "games" / "two.qax");
    // Two folders, not in path order. two.qax lay in one of them and is missing, while top.qax
    // lies in neither and so is not.
    const ProgramRun both = run_program(QAXSCAN_PATH,
                                        {"-q", compare, (root / "work").string(), (root / "games").string()});
    EXPECT_EQ(both.out, platform_text("missing\t\t" + (root / "games" / "two.qax").string() + "\t\t0\n"));
    EXPECT_EQ(both.status, 1);
    // two.qax is gone by now, but a scan of work cannot know that: it counts among the three not
    // compared, with one.qax and top.qax.
    const ProgramRun json = run_program(QAXSCAN_PATH, {"--json", compare, (root / "work").string()});
    EXPECT_EQ(json.out, "");
    EXPECT_NE(json.err.find("\"other-fault\":0,\"unchanged\":1,\"not-compared\":3},"), std::string::npos) << json.err;
}

#ifndef _WIN32
// The superuser reads every folder, so it scans as the unprivileged user "nobody".
TEST(QaxScanCompare, TheArchivesOfAFolderThatCannotBeReadNowOrThenAreNotComparedNorMissingNorNew) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "h2";
    fs::create_directories(root / "sub");
    write_file(root / "sub" / "a.qax", intact_disk(1));
    write_file(root / "b.qax", intact_disk(2));
    // Taken while the folder is still open, so that it lists sub/a.qax; the next step closes the
    // folder.
    const fs::path old = write_json_catalogue(root, directory.path / "old");
    const UnprivilegedStart nobody = close_to_unprivileged_user(QAXSCAN_PATH, directory.path, {root / "sub"});
    if (!nobody.possible) {
        GTEST_SKIP() << nobody.why_not;
    }
    const std::string sub = (root / "sub").string();
    const std::string unread = "Can't read directory: Permission denied.";
    const std::pair<const char*, std::string> forms[] = {
        {"", "not-searched\t11\t" + sub + "\t" + unread + "\n"},
        {"--json",
         "{\"change\":\"not-searched\",\"path\":\"" + sub + "\",\"status\":11,\"message\":\"" + unread + "\"}\n"},
    };
    for (const auto& [options, expected] : forms) {
        // The program, the catalogue and the folder are passed as $1, $2 and $3, with "sh" as $0,
        // so the quotes in the script keep a path with spaces in one piece. The option is pasted
        // into the script itself, where an empty one leaves no argument behind.
        std::vector<std::string> words = {
            "-c",         nobody.command + "\"$1\" " + options + " --compare=\"$2\" \"$3\"",
            "sh",         QAXSCAN_PATH,
            old.string(), root.string()};
        const ProgramRun run = run_program("/bin/sh", words);
        EXPECT_EQ(run.out, expected) << options;
        EXPECT_EQ(run.status, 1) << options;
        // b.qax is the one unchanged, and sub/a.qax the one not compared.
        const std::string counts = options == std::string("")
                                       ? "0 other-fault, 1 unchanged, 1 not-searched, 1 not compared, "
                                       : "\"other-fault\":0,\"unchanged\":1,\"not-searched\":1,\"not-compared\":1},";
        EXPECT_NE(run.err.find(counts), std::string::npos) << run.err;
    }

    // And the other way: a catalogue written while the folder could not be read, and
    // a scan that reads it, with an archive added since (or there then, unseen).
    const ProgramRun unread_then = run_program(
        "/bin/sh", {"-c", nobody.command + "\"$1\" -q --catalog --json \"$2\"", "sh", QAXSCAN_PATH, root.string()});
    ASSERT_EQ(unread_then.status, 1) << unread_then.err;
    write_file(old, Bytes(unread_then.out.begin(), unread_then.out.end()));
    // Opened again for the scans that follow, which run without the prefix for the other user.
    fs::permissions(root / "sub", fs::perms::owner_all);
    write_file(root / "sub" / "c.qax", intact_disk(3));
    // The place's line stays with --damaged: it tells which archives were not compared.
    const std::pair<const char*, std::string> then_forms[] = {
        {"--damaged", "not-searched-then\t\t" + sub + "\t\t11\t" + unread + "\n"},
        {"--json", "{\"change\":\"not-searched-then\",\"path\":\"" + sub + "\",\"old_status\":11,\"old_message\":\"" +
                       unread + "\"}\n"},
    };
    for (const auto& [option, expected] : then_forms) {
        // Both archives in sub, a.qax and c.qax, are counted as not compared: the catalogue cannot
        // say which of them was there. The status is 0, as the scan itself reads everything and
        // finds no damage; the old failure is told but does not count against it.
        const ProgramRun run = run_program(QAXSCAN_PATH, {option, "--compare=" + old.string(), root.string()});
        EXPECT_EQ(run.out, expected) << option;
        EXPECT_EQ(run.status, 0) << option;
        const std::string counts =
            option == std::string("--damaged")
                ? "0 other-fault, 1 unchanged, 1 not-searched-then, 2 not compared, "
                : "\"other-fault\":0,\"unchanged\":1,\"not-searched-then\":1,\"not-compared\":2},";
        EXPECT_NE(run.err.find(counts), std::string::npos) << run.err;
    }
}

// An old path behind a folder closed to the scan may hold its archive still: the
// copy found elsewhere is new, not the archive moved there.
TEST(QaxScanCompare, AnOldPathBehindAFolderClosedToTheScanIsNotTakenForOneWhereNothingIs) {
    TemporaryDirectory directory;
    const fs::path here = directory.path / "here";
    const fs::path elsewhere = directory.path / "elsewhere";
    fs::create_directories(here);
    write_file(here / "x.qax", intact_disk(1));
    const fs::path old = write_json_catalogue(here, directory.path / "old");
    // Copied before the folder is closed, so the same disk is at both places and the keys agree.
    fs::copy(here, elsewhere, fs::copy_options::recursive);
    const UnprivilegedStart nobody = close_to_unprivileged_user(QAXSCAN_PATH, directory.path, {here});
    if (!nobody.possible) {
        GTEST_SKIP() << nobody.why_not;
    }
    // Run as the other user, the program cannot see whether x.qax is still at its old path. That
    // is not taken as gone: the copy is new, the old archive is counted as not compared, and the
    // status is 0 since the copy is intact.
    const ProgramRun run = run_program("/bin/sh", {"-c", nobody.command + "\"$1\" --compare=\"$2\" \"$3\"", "sh",
                                                   QAXSCAN_PATH, old.string(), elsewhere.string()});
    EXPECT_EQ(run.out, "new\t0\t" + (elsewhere / "x.qax").string() + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find(": 1 new, 0 missing, 0 moved, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", 1 not compared, "), std::string::npos) << run.err;
}
#endif

#ifndef _WIN32
// A link to a folder and a FIFO, both named as archives, are listed but are none:
// their going or coming is no archive's, and an archive replaced by a FIFO is gone.
TEST(QaxScanCompare, WhatIsNoArchiveNeitherGoesMissingNorComesNewNorRots) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "disks";
    fs::create_directories(root / "folder");
    write_file(root / "a.qax", intact_disk(1));
    write_file(root / "folder" / "b.qax", intact_disk(2));
    // The target is relative to the place of the link, so it names the folder beside it. b.qax is
    // thus reachable by two ways, but the counts below hold it once.
    fs::create_directory_symlink("folder", root / "link.qax");
    ASSERT_EQ(mkfifo((root / "fifo.qax").c_str(), 0600), 0);
    const fs::path old = write_json_catalogue(root, directory.path / "old.jsonl");

    // Both were in the catalogue by their names. That they are gone gives no line and no count,
    // and the two real archives stay unchanged.
    fs::remove(root / "link.qax");
    fs::remove(root / "fifo.qax");
    const ProgramRun gone = run_program(QAXSCAN_PATH, {"--compare=" + old.string(), root.string()});
    EXPECT_EQ(gone.out, "");
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_NE(gone.err.find("0 other-fault, 2 unchanged, "), std::string::npos) << gone.err;

    fs::remove(root / "a.qax");
    // The path is taken again, but by something that holds no archive, so a.qax is reported as
    // missing and not as damaged. The new link gives no line either.
    ASSERT_EQ(mkfifo((root / "a.qax").c_str(), 0600), 0);
    fs::create_directory_symlink("folder", root / "other-link.qax");
    const ProgramRun replaced = run_program(QAXSCAN_PATH, {"--compare=" + old.string(), root.string()});
    EXPECT_EQ(replaced.out, "missing\t\t" + (root / "a.qax").string() + "\t\t0\n");
    EXPECT_EQ(replaced.status, 1);
    EXPECT_NE(replaced.err.find("0 new, 1 missing, 0 moved, 0 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 1 "
                                "unchanged, "),
              std::string::npos)
        << replaced.err;
}
#endif

#ifndef _WIN32
// Two copies of one disk, then one of them gone: another name of the copy that is left
// (a hard link, a symbolic link) is no copy, so the one gone is missing, not moved;
// and where both left their paths, the names of the one file still there pair once.
TEST(QaxScanCompare, ANewNameOfAFileIsNoCopyThatMoved) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "disks";
    fs::create_directories(root / "a");
    write_file(root / "a" / "x.qax", intact_disk(1));
    // Written as a second file and not linked: at the time of the catalogue there are two real
    // copies with one key.
    write_file(root / "a" / "y.qax", intact_disk(1));
    const fs::path old = write_json_catalogue(root, directory.path / "old.jsonl");
    const std::string r = root.string();

    fs::remove(root / "a" / "x.qax");
    fs::create_directories(root / "b");
    // Now b/x.qax and b/y.qax lead to the file that is still at a/y.qax. By key alone either could
    // be taken for the lost a/x.qax moved, but a/y.qax accounts for that file already.
    fs::create_hard_link(root / "a" / "y.qax", root / "b" / "x.qax");
    fs::create_symlink("../a/y.qax", root / "b" / "y.qax");
    const ProgramRun one_left = run_program(QAXSCAN_PATH, {"--compare=" + old.string(), r});
    EXPECT_EQ(one_left.out,
              "missing\t\t" + r + "/a/x.qax\t\t0\nnew\t0\t" + r + "/b/x.qax\nnew\t0\t" + r + "/b/y.qax\n");
    EXPECT_EQ(one_left.status, 1);
    EXPECT_NE(one_left.err.find("2 new, 1 missing, 0 moved, "), std::string::npos) << one_left.err;

    fs::remove(root / "b" / "x.qax");
    fs::remove(root / "b" / "y.qax");
    // A rename keeps the file, so the surviving copy now has the names b/y.qax and b/z.qax, and
    // both old paths are empty. One file can account for one old path: b/y.qax pairs with a/x.qax,
    // the first of each in path order, which leaves a/y.qax missing and b/z.qax new.
    fs::rename(root / "a" / "y.qax", root / "b" / "y.qax");
    fs::create_hard_link(root / "b" / "y.qax", root / "b" / "z.qax");
    const ProgramRun both_gone = run_program(QAXSCAN_PATH, {"--compare=" + old.string(), r});
    EXPECT_EQ(both_gone.out, "missing\t\t" + r + "/a/y.qax\t\t0\nmoved\t0\t" + r + "/b/y.qax\t\t0\t\t" + r +
                                 "/a/x.qax\nnew\t0\t" + r + "/b/z.qax\n");
    EXPECT_EQ(both_gone.status, 1);
    EXPECT_NE(both_gone.err.find("1 new, 1 missing, 1 moved, "), std::string::npos) << both_gone.err;
}
#endif

#ifndef _WIN32
// A backslash is a character of a name here: a\b.qax beside the folder a holding
// b.qax are two places, which a catalogue may hold and a scan find both of, and each
// pairs with its own spelling, however the catalogue compares a\b and a/b otherwise.
TEST(QaxScanCompare, ANameHoldingABackslashBesideAFolderOfThatNameIsAPlaceOfItsOwn) {
    TemporaryDirectory directory;
    const fs::path root = directory.path / "disks";
    fs::create_directories(root / "a");
    write_file(root / "a" / "b.qax", intact_disk(1));
    write_file(root / "a\\b.qax", intact_disk(2));
    const fs::path old = write_json_catalogue(root, directory.path / "old.jsonl");
    const std::string r = root.string();
    const ProgramRun unchanged = run_program(QAXSCAN_PATH, {"--compare=" + old.string(), r});
    EXPECT_EQ(unchanged.out, "");
    EXPECT_EQ(unchanged.status, 0) << unchanged.err;
    EXPECT_NE(unchanged.err.find("0 other-fault, 2 unchanged, "), std::string::npos) << unchanged.err;

    // Takes away one place at a time, to show that the other does not stand in for it. The text
    // form writes a backslash in a name as two, so the expected path has a\\b.qax where the file
    // is a\b.qax.
    for (const auto& [gone, line] : {std::pair{root / "a\\b.qax", "missing\t\t" + r + "/a\\\\b.qax\t\t0\n"},
                                     std::pair{root / "a" / "b.qax", "missing\t\t" + r + "/a/b.qax\t\t0\n"}}) {
        // Kept outside root, so the scan does not find the file under another name and report a
        // move.
        const fs::path kept = directory.path / "kept.qax";
        fs::rename(gone, kept);
        const ProgramRun run = run_program(QAXSCAN_PATH, {"--compare=" + old.string(), r});
        EXPECT_EQ(run.out, line);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("0 new, 1 missing, 0 moved, 0 now-damaged, 0 now-ok, 0 other-disk, 0 other-fault, 1 "
                               "unchanged, "),
                  std::string::npos)
            << run.err;
        // Put back for the next round, which needs both places filled before it takes its own
        // away.
        fs::rename(kept, gone);
    }
}
#endif

struct BrokenCatalogue {
    const char* what;
    std::string text;
    std::string problem;  // after "QaxScan: FILE, "
};

TEST(QaxScanCompare, ACatalogueThatIsNoneIsRefusedByItsLineBeforeAnyOutput) {
    TemporaryDirectory directory;
    write_file(directory.path / "a.qax", intact_disk(1));
    write_file(directory.path / "b.qax", intact_disk(2));
    const std::string json = catalogue(directory.path, "--json");
    const std::string csv = catalogue(directory.path, "--csv");
    // The first line with its line end. Put after a whole good line, a fault shows that the number
    // in the message is that of the line at fault and not simply 1.
    const std::string first_json = json.substr(0, json.find('\n') + 1);
    // The same archives listed without --catalog: the lines are JSON too, but have no items and
    // are refused for that.
    const std::string plain = run_program(QAXSCAN_PATH, {"-q", "--json", directory.path.string()}).out;
    const BrokenCatalogue cases[] = {
        {"empty", "", "line 1: the file is empty: no catalogue"},
        {"cut short", json.substr(0, json.size() - 20), "line 2: no line end: the file is cut short"},
        {"malformed", first_json + "{\"path\":\"x.qax\",\"status\":\"0\"}\n",
         "line 2: not a line of a catalogue in JSON Lines"},
        {"a path twice", json + first_json,
         "line 3: the path " + (directory.path / "a.qax").string() + " is listed on line 1 already"},
        {"a list of verdicts", plain, "line 1: an OK archive without its items: not written by QaxScan --catalog"},
        {"a CSV row short", csv.substr(0, csv.find('\n') + 1) + "x.qax,0," + CSV_END,
         "line 2: not a row of a catalogue in CSV"},
        {"a CSV header without the key", "path,status,message,file_size\n",
         "line 1: not a catalogue: the header row has no column disk_key"},
        {"neither form", "QaxScan 1.03\n", "line 1: not a catalogue: the header row has no column path"},
    };
    const fs::path old = directory.path / "old";
    for (const BrokenCatalogue& c : cases) {
        write_file(old, Bytes(c.text.begin(), c.text.end()));
        // Run without -q on a folder with archives to check, so the empty output and the single
        // error line show that the scan did not start. Status 2 sets a refused catalogue apart
        // from the 1 of a damaged collection.
        const ProgramRun run = run_program(QAXSCAN_PATH, {"--compare=" + old.string(), directory.path.string()});
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, platform_text("QaxScan: " + old.string() + ", " + c.problem + "\n")) << c.what;
        EXPECT_EQ(run.status, 2) << c.what;
    }
    const std::string missing = (directory.path / "no-such-catalogue").string();
    // The file name is given here as a word of its own after --compare, where the other runs join
    // it with an equals sign.
    const ProgramRun unreadable = run_program(QAXSCAN_PATH, {"--compare", missing, directory.path.string()});
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err,
              platform_text("QaxScan: the catalogue " + missing + " cannot be read: " + std::strerror(ENOENT) + "\n"));
    EXPECT_EQ(unreadable.status, 2);
#ifndef _WIN32
    // Opened, but no read gives a byte.
    const ProgramRun folder = run_program(QAXSCAN_PATH,
                                          {"--compare", directory.path.string(), directory.path.string()});
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err,
              "QaxScan: the catalogue " + directory.path.string() + " cannot be read: " + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(folder.status, 2);
#endif
}

}  // namespace
