// SPDX-License-Identifier: MIT
// QaxScan --duplicates on small collections: which damaged archive has an intact
// twin, which has candidates, no twin or no evidence, and the groups they form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

// Builds small archives from lists of track sums, writes them into a temporary folder and compares
// QaxScan's duplicate report with hand-written expectations. The helpers turn a Disk into an
// archive image and that into bytes, either whole, cut short or with one altered header value.
// Every test fills a Collection with files and expected lines and passes it to expect_groups,
// which first runs a catalogue scan for the real status, message and key of each file and puts
// these into the expected text. Only the grouping, the order, the answers, the evidence and the
// counts are therefore spelled out in the tests.
constexpr std::size_t PACKED_LENGTH = 40;
// QaxScan must take this sum with length 11264 for a blank track by itself: one collection below
// gives it to a single disk, where no second disk could show it to be common, and still expects 0
// tracks that tell disks apart.
constexpr std::uint16_t BLANK_USUM = 0xB1A4;

// A disk: the unpacked length and USUM of each track, numbered from 0.
using Disk = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// 80 tracks of USUMs of their own, drawn from `seed`.
Disk disk(std::uint32_t seed) {
    const Bytes sums = pseudo_random_bytes(160, seed);
    Disk tracks;
    for (std::size_t number = 0; number < 80; ++number) {
        // Two bytes of the random run make one USUM, the high byte first, so track 3 takes bytes 6
        // and 7. The same seed gives the same disk each time.
        tracks.emplace_back(11264, static_cast<std::uint16_t>(sums[2 * number] << 8 | sums[2 * number + 1]));
    }
    return tracks;
}

// `tracks` with tracks 0 to `count` - 1 blank, as a formatted disk leaves them.
Disk blank_first(Disk tracks, std::size_t count) {
    for (std::size_t number = 0; number < count; ++number) {
        // Both values are replaced, so two disks passed through here agree on these tracks
        // whatever their seeds were. `count` must not exceed the number of tracks.
        tracks[number] = {11264, BLANK_USUM};
    }
    return tracks;
}

// The packed bytes are random and owe nothing to the unpacked length or USUM written in the
// header, so these archives serve comparisons by header and checksum, not unpacking. The mode goes
// into the seed too, which gives a repacked copy other packed data for the same track. Tracks are
// appended, which relies on typical_archive() having none.
ArchiveImage archive_of(const Disk& tracks, std::uint16_t mode = 3, std::size_t packed_length = PACKED_LENGTH) {
    ArchiveImage image = typical_archive();
    image.info.compression_mode = mode;
    for (std::size_t number = 0; number < tracks.size(); ++number) {
        TrackRecord record = make_track(static_cast<std::int16_t>(number),
                                        pseudo_random_bytes(packed_length, static_cast<std::uint32_t>(number + mode)));
        record.header.Ulength = tracks[number].first;
        record.header.USUM = tracks[number].second;
        record.header.Cmode = static_cast<std::uint8_t>(mode);
        image.tracks.push_back(record);
    }
    return image;
}

Bytes intact(const Disk& tracks) { return build_archive(archive_of(tracks)); }

// The archive cut in the middle of track `number`'s packed data, as an interrupted copy leaves it.
Bytes cut_in_track(const ArchiveImage& image, std::size_t number) {
    ArchiveImage front = image;
    // The track that is cut stays in the list so that its header is written whole; only its packed
    // data suffers. A cut in track 38 thus leaves 39 readable headers, and the evidence expected
    // below is always one more than the number given here. `number` must be an index of an
    // existing track, or resize would add empty ones.
    front.tracks.resize(number + 1);
    Bytes bytes = build_archive(front);
    // Half the packed length of the last track goes: 20 of 40 bytes, or 45 of 90 for a repacked
    // disk. This works because that data ends the archive.
    bytes.resize(bytes.size() - front.tracks.back().packed.size() / 2);
    return bytes;
}

Bytes cut_in_track(const Disk& tracks, std::size_t number) { return cut_in_track(archive_of(tracks), number); }

// The disk packed again with another mode and packed sizes, at another time, by a generic creator.
ArchiveImage repacked(const Disk& tracks) {
    // Unpacked lengths and USUMs stay as they were, and they are what a twin is recognised by;
    // everything changed here must make no difference to the answer.
    ArchiveImage image = archive_of(tracks, 4, 90);
    image.info.creation_time = 700000000;
    image.info.creator_serial = 0;
    image.info.machine_type = 2;
    return image;
}

// The image is altered before it is built, so a CRC set by hand needs its right_..._crc flag
// cleared in the same function.
Bytes with_damage(const Disk& tracks, const std::function<void(ArchiveImage&)>& damage) {
    ArchiveImage image = archive_of(tracks);
    damage(image);
    return build_archive(image);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    // Empty parts in the middle are kept, which holds catalogue columns in place: "a", two tabs
    // and "b" give three parts. A separator at the very end adds no empty part, so text ending in
    // a newline gives no extra line.
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// One expected line: the archive whose key it shows (none: ""), the archive, its
// answer and evidence, and the earlier line's archive that is the same file.
struct Line {
    std::string disk;
    std::string name;
    std::string answer;
    std::string evidence;
    std::string same_file{};  // none where empty
};

// Another name of an archive of the collection.
struct Link {
    const char* name;
    const char* target;
    bool hard;  // else a symbolic link
};

struct Collection {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> archives;
    std::vector<Line> lines;
    // Compared as a substring of standard error. The pointer is not owned: a text put together at
    // run time must live until expect_groups returns.
    const char* counts;  // the summary's part from the groups on
    std::vector<Link> links{};
    const char* also_scanned = nullptr;  // a path in the collection given after it
};

// Scans `collection` written into a folder of its own and checks the groups' lines
// and the summary's counts.
void expect_groups(const Collection& collection) {
#ifdef _WIN32
    if (!collection.links.empty()) {
        return;  // links need rights a Windows test run does not have
    }
#endif
    const TemporaryDirectory directory;
    for (const auto& [name, bytes] : collection.archives) {
        write_file(directory.path / name, bytes);
    }
    for (const Link& link : collection.links) {
        if (link.hard) {
            fs::create_hard_link(directory.path / link.target, directory.path / link.name);
        } else if (std::string(link.target) == ".") {
            // The target is relative and so is resolved from the folder the link lies in: "."
            // leads back to the collection itself. Hard links above need full paths instead, as
            // they are resolved from the working directory.
            fs::create_directory_symlink(link.target, directory.path / link.name);
        } else {
            fs::create_symlink(link.target, directory.path / link.name);
        }
    }
    // Each archive's status, message and own key, from its catalogue line.
    std::map<std::string, std::vector<std::string>> catalogued;
    // This separate scan supplies the keys and messages, so the tests need not repeat how QaxScan
    // computes or words them.
    const ProgramRun catalog = run_program(QAXSCAN_PATH, {"-q", "--catalog", directory.path.string()});
    for (std::string line : split(catalog.out, '\n')) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> fields = split(line, '\t');
        // Filed under the bare name, which is enough because a collection is one flat folder.
        // Every line must have a path as its second field.
        catalogued[fs::path(fields[1]).filename().string()] = fields;
    }
    const auto key_of = [&](const std::string& name) {
        // The key is the last column, but only a line of at least 30 columns has one; shorter
        // lines yield an empty key. An unknown name gets an empty entry from the map and ends up
        // with an empty key as well.
        return name.empty() || catalogued[name].size() < 30 ? std::string() : catalogued[name].back();
    };
    std::string expected;
    for (const Line& line : collection.lines) {
        // The reference stays good while key_of adds entries, since a std::map does not move its
        // elements.
        const std::vector<std::string>& fields = catalogued[line.name];
        // A name missing from the catalogue stops here with its name instead of reading past an
        // empty vector. The assertion leaves only this function, so a test that loops over
        // collections goes on with the next one.
        ASSERT_GE(fields.size(), 2u) << collection.what << ": " << line.name;
        expected += key_of(line.disk) + '\t' + fields[0] + '\t' + (directory.path / line.name).string();
        // A plain intact archive ends after key, status and path. A damaged one has message,
        // answer and evidence as well, six columns in all. Another name of an intact file has
        // those three too, but empty, so that the path of the file it repeats always stands in the
        // seventh column.
        if (fields[0] != "0" || !line.same_file.empty()) {
            expected += '\t' + (fields[0] != "0" ? fields[2] : "") + '\t' + line.answer + '\t' + line.evidence;
        }
        if (!line.same_file.empty()) {
            expected += '\t' + (directory.path / line.same_file).string();
        }
        expected += '\n';
    }
    std::vector<std::string> arguments = {"--duplicates", directory.path.string()};
    if (collection.also_scanned != nullptr) {
        arguments.push_back((directory.path / collection.also_scanned).string());
    }
    const ProgramRun run = run_program(QAXSCAN_PATH, arguments);
    // The whole output is compared, so the order of the lines counts, and an archive that should
    // not be listed makes the check fail just as a missing one does.
    EXPECT_EQ(run.out, platform_text(expected)) << collection.what;
    // The comma and blank close the match, so the counts must be followed by more of the summary.
    // What comes before the groups is not checked.
    EXPECT_NE(run.err.find(std::string(collection.counts) + ", "), std::string::npos) << collection.what << "\n"
                                                                                      << run.err;
}

TEST(QaxScanTwins, EachDamagedArchiveGetsTheAnswerItsEvidenceAllows) {
    const Disk a = disk(1);
    const Disk b = disk(2);
    // Only tracks 0 to 9 come from a. A copy cut at track 5 cannot tell the two disks apart, while
    // one cut at track 30 has tracks 10 to 30 to decide by.
    Disk b_sharing_ten = b;
    std::copy(a.begin(), a.begin() + 10, b_sharing_ten.begin());
    Disk two_lengths = a;
    for (std::size_t number = 40; number < two_lengths.size(); ++number) {
        // Tracks 0 to 39 keep 11264 and the rest have 5632, so a cut at 10 sees one length and a
        // cut at 60 sees both.
        two_lengths[number].first = 5632;
    }
    Disk a_conflicting = a;
    // One flipped bit in one track. With the cut at 60 the other 60 of 61 headers still agree with
    // a, and that must not be enough.
    a_conflicting[40].second ^= 1;
    ArchiveImage msdos = typical_archive();
    msdos.info.disk_type = 4;
    // More records than a check keeps of an archive, the first 80 those of a.
    Disk a_of_5000_tracks = a;
    const Bytes more_sums = pseudo_random_bytes(2 * 4920, 99);
    for (std::size_t track = 0; track < 4920; ++track) {
        // Added to the 80 tracks of a, these make 5000. The first 80 stay those of a so that a
        // short copy of a fits both disks.
        a_of_5000_tracks.emplace_back(11264,
                                      static_cast<std::uint16_t>(more_sums[2 * track] << 8 | more_sums[2 * track + 1]));
    }
    // Inside a group the intact archives come first and the damaged ones after them, each in path
    // order: h.qax is listed before d.qax where h.qax is intact. An intact archive that shares its
    // disk with no other file has no line. A twin needs at least 4 agreeing tracks that tell disks
    // apart, no track that differs and no second disk that fits; if only the differing track is
    // absent, the answer is candidates.
    const Collection collections[] = {
        {"archives without track records, of different disks, are in no group",
         {{"a.qax", build_archive(typical_archive())},
          {"b.qax", build_archive(msdos)},
          {"c.qax", with_damage(b, [](ArchiveImage& image) { image.tracks[0].header.track_id = 0x5254; })}},
         {{"", "c.qax", "no evidence", "no track header is intact"}},
         "0 groups of archives of one disk, 0 damaged archives have an intact twin, 0 have candidates, 0 have no "
         "twin found, 1 has no evidence"},
        {"a fault in the first track header leaves no evidence",
         {{"a.qax", intact(a)},
          {"d.qax", with_damage(a,
                                [](ArchiveImage& image) {
                                    // With the very first header wrong, the sound headers after it
                                    // do not count either, hence no evidence rather than 79
                                    // tracks.
                                    image.tracks[0].right_header_crc = false;
                                    image.tracks[0].header.HCRC = 1;
                                })}},
         {{"", "d.qax", "no evidence", "no track header is intact"}},
         "0 groups of archives of one disk, 0 damaged archives have an intact twin, 0 have candidates, 0 have no "
         "twin found, 1 has no evidence"},
        {"a cut copy of blank tracks that two disks share fits both: candidates",
         {{"a.qax", intact(blank_first(a, 10))},
          {"b.qax", intact(blank_first(b, 10))},
          {"d.qax", cut_in_track(blank_first(a, 10), 5)}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "d.qax", "candidates", "6 of 80 tracks agree, none differs, but 2 disks fit"},
          {"b.qax", "b.qax", "", ""},
          {"b.qax", "d.qax", "candidates", "6 of 80 tracks agree, none differs, but 2 disks fit"}},
         "2 groups of archives of one disk, 0 damaged archives have an intact twin, 1 has candidates, 0 have no "
         "twin found, 0 have no evidence"},
        {"blank tracks tell nothing even where one disk alone has them",
         {{"a.qax", intact(blank_first(a, 10))}, {"b.qax", intact(b)}, {"d.qax", cut_in_track(blank_first(a, 10), 5)}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "d.qax", "candidates",
           "6 of 80 tracks agree, none differs, but only 0 of the 4 needed tell disks apart"}},
         "1 group of archives of one disk, 0 damaged archives have an intact twin, 1 has candidates, 0 have no twin "
         "found, 0 have no evidence"},
        {"a cut copy finds its twin by the tracks before the cut, if there are enough of them",
         {{"a.qax", intact(a)}, {"b.qax", intact(b)}, {"d.qax", cut_in_track(a, 38)}, {"e.qax", cut_in_track(a, 2)}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "d.qax", "intact twin", "39 of 80 tracks agree, none differs"},
          {"a.qax", "e.qax", "candidates",
           "3 of 80 tracks agree, none differs, but only 3 of the 4 needed tell disks apart"}},
         "1 group of archives of one disk, 1 damaged archive has an intact twin, 1 has candidates, 0 have no twin "
         "found, 0 have no evidence"},
        {"tracks of two unpacked lengths: copies cut before the second and after it find their twin",
         {{"a.qax", intact(two_lengths)},
          {"b.qax", intact(b)},
          {"d.qax", cut_in_track(two_lengths, 10)},
          {"e.qax", cut_in_track(two_lengths, 60)}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "d.qax", "intact twin", "11 of 80 tracks agree, none differs"},
          {"a.qax", "e.qax", "intact twin", "61 of 80 tracks agree, none differs"}},
         "1 group of archives of one disk, 2 damaged archives have an intact twin, 0 have candidates, 0 have no twin "
         "found, 0 have no evidence"},
        {"a wrong information header CRC, a header fault mid-way, a data fault and a repacked copy cut short",
         {{"a.qax", intact(a)},
          {"b.qax", intact(b)},
          {"h.qax", with_damage(a,
                                [](ArchiveImage& image) {
                                    // Evidence ends at the first faulty header: tracks 0 to 29
                                    // remain, which gives 30 of 80.
                                    image.tracks[30].right_header_crc = false;
                                    image.tracks[30].header.HCRC = 1;
                                })},
          {"m.qax", with_damage(a,
                                [](ArchiveImage& image) {
                                    // The information header is no part of the evidence, so all 80
                                    // tracks still agree.
                                    image.right_info_crc = false;
                                    image.info.info_crc = 1;
                                })},
          {"r.qax", cut_in_track(repacked(a), 50)},
          {"x.qax", with_damage(a,
                                [](ArchiveImage& image) {
                                    // The fault is in the packed data alone. The header with
                                    // length and USUM is still good, so track 30 counts and the
                                    // result is 80 of 80.
                                    image.tracks[30].right_data_crc = false;
                                    image.tracks[30].header.DCRC = 1;
                                })}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "h.qax", "intact twin", "30 of 80 tracks agree, none differs"},
          {"a.qax", "m.qax", "intact twin", "80 of 80 tracks agree, none differs"},
          {"a.qax", "r.qax", "intact twin", "51 of 80 tracks agree, none differs"},
          {"a.qax", "x.qax", "intact twin", "80 of 80 tracks agree, none differs"}},
         "1 group of archives of one disk, 4 damaged archives have an intact twin, 0 have candidates, 0 have no twin "
         "found, 0 have no evidence"},
        {"a copy that agrees on most tracks and differs on one has no twin",
         {{"a.qax", intact(a)}, {"d.qax", cut_in_track(a_conflicting, 60)}},
         {{"d.qax", "d.qax", "no twin found", "no intact disk agrees on all 61 tracks"}},
         "0 groups of archives of one disk, 0 damaged archives have an intact twin, 0 have candidates, 1 has no twin "
         "found, 0 have no evidence"},
        {"two disks that share their first ten tracks: each damaged copy finds its own",
         {{"a.qax", intact(a)},
          {"b.qax", intact(b_sharing_ten)},
          {"da.qax", cut_in_track(a, 30)},
          {"db.qax", cut_in_track(b_sharing_ten, 30)},
          {"dc.qax", cut_in_track(a, 5)}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "da.qax", "intact twin", "31 of 80 tracks agree, none differs"},
          {"a.qax", "dc.qax", "candidates", "6 of 80 tracks agree, none differs, but 2 disks fit"},
          {"b.qax", "b.qax", "", ""},
          {"b.qax", "db.qax", "intact twin", "31 of 80 tracks agree, none differs"},
          {"b.qax", "dc.qax", "candidates", "6 of 80 tracks agree, none differs, but 2 disks fit"}},
         "2 groups of archives of one disk, 2 damaged archives have an intact twin, 1 has candidates, 0 have no twin "
         "found, 0 have no evidence"},
        {"identical damaged copies without an intact one are a group of their own",
         {{"b.qax", intact(b)}, {"d1.qax", cut_in_track(a, 20)}, {"d2.qax", cut_in_track(repacked(a), 20)}},
         {{"d1.qax", "d1.qax", "no twin found", "no intact disk agrees on all 21 tracks"},
          {"d1.qax", "d2.qax", "no twin found", "no intact disk agrees on all 21 tracks"}},
         "1 group of archives of one disk, 0 damaged archives have an intact twin, 0 have candidates, 2 have no twin "
         "found, 0 have no evidence"},
        {"two names of one intact file are no copies",
         {{"a.qax", intact(a)}},
         {},
         "0 groups of archives of one disk, 0 damaged archives have an intact twin, 0 have candidates, 0 have no twin "
         "found, 0 have no evidence",
         {{"h.qax", "a.qax", true}, {"s.qax", "a.qax", false}}},
        {"the names of one file are marked in their group and counted once",
         {{"a.qax", intact(a)}, {"b.qax", intact(a)}, {"d.qax", cut_in_track(a, 40)}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "b.qax", "", ""},
          {"a.qax", "h.qax", "", "", "a.qax"},
          {"a.qax", "d.qax", "intact twin", "41 of 80 tracks agree, none differs"},
          {"a.qax", "l.qax", "intact twin", "41 of 80 tracks agree, none differs", "d.qax"}},
         "1 group of archives of one disk, 1 damaged archive has an intact twin, 0 have candidates, 0 have no twin "
         "found, 0 have no evidence",
         {{"h.qax", "a.qax", true}, {"l.qax", "d.qax", false}}},
        {"a damaged file is not its own twin, nor a group with itself",
         {{"d.qax", cut_in_track(a, 40)}},
         {{"d.qax", "d.qax", "no twin found", "no intact disk agrees on all 41 tracks"},
          {"d.qax", "h.qax", "no twin found", "no intact disk agrees on all 41 tracks", "d.qax"}},
         "0 groups of archives of one disk, 0 damaged archives have an intact twin, 0 have candidates, 1 has no twin "
         "found, 0 have no evidence",
         {{"h.qax", "d.qax", true}}},
        {"a disk of more records than are kept holds those it keeps: another disk that fits too is no twin",
         {{"a.qax", intact(a)}, {"big.qax", intact(a_of_5000_tracks)}, {"d.qax", cut_in_track(a, 10)}},
         {{"a.qax", "a.qax", "", ""},
          {"a.qax", "d.qax", "candidates", "11 of 80 tracks agree, none differs, but 2 disks fit"},
          {"big.qax", "big.qax", "", ""},
          {"big.qax", "d.qax", "candidates", "11 of 5000 tracks agree, none differs, but 2 disks fit"}},
         "2 groups of archives of one disk, 0 damaged archives have an intact twin, 1 has candidates, 0 have no twin "
         "found, 0 have no evidence"},
        {"a damaged archive of more records than are kept is compared by its key alone, and says so",
         {{"big.qax", intact(a_of_5000_tracks)}, {"d.qax", cut_in_track(a_of_5000_tracks, 4500)}},
         {{"d.qax", "d.qax", "no twin found", "no intact disk has the disk key of its 4501 tracks"}},
         "0 groups of archives of one disk, 0 damaged archives have an intact twin, 0 have candidates, 1 has no twin "
         "found, 0 have no evidence"},
        {"a folder given again through a link is searched once",
         {{"a.qax", intact(a)}, {"d.qax", cut_in_track(a, 40)}},
         {{"a.qax", "a.qax", "", ""}, {"a.qax", "d.qax", "intact twin", "41 of 80 tracks agree, none differs"}},
         "1 group of archives of one disk, 1 damaged archive has an intact twin, 0 have candidates, 0 have no twin "
         "found, 0 have no evidence",
         {{"again", ".", false}},
         "again"},
    };
    for (const Collection& collection : collections) {
        expect_groups(collection);
    }
}

TEST(QaxScanTwins, HundredsOfDamagedCopiesOfOneFormatGetTheAnswersAFewWould) {
    // Six kinds of damaged copy, a hundred of each, so that hundreds of damaged archives
    // hold tracks of one number and unpacked length, and fewer the tracks past 60.
    // Each disk's USUMs are its own, but for the ten tracks the last kind's disks share
    // with one other disk each.
    constexpr std::size_t EACH = 100;
    constexpr std::size_t KINDS = 6;
    // Consecutive sums in place of random ones, so that ranges can be laid out without overlap.
    // The highest must stay within 16 bits, or the cast would wrap it into another disk's range.
    const auto sums_from = [](std::size_t first_sum, std::size_t tracks) {
        Disk made;
        for (std::size_t number = 0; number < tracks; ++number) {
            made.emplace_back(11264, static_cast<std::uint16_t>(first_sum + number));
        }
        return made;
    };
    // Kinds 0, 2, 3 and 4 give 400 groups, kind 5 two per disk, so 200, and the odd disk at the
    // end one: 601. Twins come from kinds 0, 2 and 3 and that last disk, 301 in all. Kinds 4 and 5
    // give the 200 candidates and kind 1 the 100 without a twin. Changing EACH or a kind means
    // working these out again.
    Collection collection{"hundreds of damaged copies of one format",
                          {},
                          {},
                          "601 groups of archives of one disk, 301 damaged archives have an intact twin, 200 have "
                          "candidates, 100 have no twin found, 0 have no evidence"};
    // Held back until the end because damaged archives in no group are listed after all the
    // groups.
    std::vector<Line> ungrouped;
    for (std::size_t disk = 0; disk < KINDS * EACH; ++disk) {
        // Starting at 1000 keeps every stem four digits long, so path order is the same as the
        // order of the loop and of the expected lines.
        const std::string stem = std::to_string(1000 + disk);
        const std::string own = stem + "a.qax";
        const std::string other = stem + "b.qax";
        const std::string damaged = stem + "c.qax";
        const std::size_t kind = disk % KINDS;
        // A stride of 84 leaves room for the longest disk. The 600 disks take the sums 0 to 50399.
        const Disk tracks = sums_from(disk * 84, kind == 2 ? 84 : 80);
        collection.archives.emplace_back(own, intact(tracks));
        // Adds a disk's intact archive and its damaged copy in the order of the report. Kind 5
        // calls it twice, as its damaged copy is listed under both disks though it is counted
        // once.
        const auto twin_lines = [&](const std::string& disk_name, const char* answer, const char* evidence) {
            collection.lines.push_back({disk_name, disk_name, "", ""});
            collection.lines.push_back({disk_name, damaged, answer, evidence});
        };
        switch (kind) {
        case 0:
            collection.archives.emplace_back(damaged, cut_in_track(tracks, 40));
            twin_lines(own, "intact twin", "41 of 80 tracks agree, none differs");
            break;
        case 1: {
            Disk conflicting = tracks;
            // Sums 60000 to 60099 lie above those of all disks here, so track 10 conflicts with
            // the copy's own disk and fits no other one.
            conflicting[10].second = static_cast<std::uint16_t>(60000 + disk / KINDS);
            collection.archives.emplace_back(damaged, cut_in_track(conflicting, 60));
            ungrouped.push_back({damaged, damaged, "no twin found", "no intact disk agrees on all 61 tracks"});
            break;
        }
        case 2:
            collection.archives.emplace_back(damaged, with_damage(tracks, [](ArchiveImage& image) {
                                                 image.tracks[20].right_data_crc = false;
                                                 image.tracks[20].header.DCRC = 1;
                                             }));
            twin_lines(own, "intact twin", "84 of 84 tracks agree, none differs");
            break;
        case 3: {
            // Listed from the last track, whole and cut short.
            ArchiveImage image = archive_of(tracks);
            std::reverse(image.tracks.begin(), image.tracks.end());
            // Replaces the intact archive added before the switch, so it has to come before the
            // damaged copy is appended. The cut then goes by position, not track number: positions
            // 0 to 40 hold tracks 79 down to 39, which are 41 tracks.
            collection.archives.back().second = build_archive(image);
            collection.archives.emplace_back(damaged, cut_in_track(image, 40));
            twin_lines(own, "intact twin", "41 of 80 tracks agree, none differs");
            break;
        }
        case 4:
            collection.archives.emplace_back(damaged, cut_in_track(tracks, 2));
            twin_lines(own, "candidates",
                       "3 of 80 tracks agree, none differs, but only 3 of the 4 needed tell disks "
                       "apart");
            break;
        default: {
            // The division comes first and numbers the disks of this kind from 0 to 99. Their sums
            // run from 50400 to 58795, just short of the 58800 where the last disk starts.
            Disk sharing_ten = sums_from(50400 + disk / KINDS * 84, 80);
            std::copy(tracks.begin(), tracks.begin() + 10, sharing_ten.begin());
            collection.archives.emplace_back(other, intact(sharing_ten));
            // Leaves tracks 0 to 5, all within the ten shared ones. Six would be enough to tell
            // disks apart, but both disks fit.
            collection.archives.emplace_back(damaged, cut_in_track(tracks, 5));
            twin_lines(own, "candidates", "6 of 80 tracks agree, none differs, but 2 disks fit");
            twin_lines(other, "candidates", "6 of 80 tracks agree, none differs, but 2 disks fit");
            break;
        }
        }
    }
    // A disk of another unpacked length among them, whose damaged copy is one of few.
    Disk other_length = sums_from(58800, 80);
    for (auto& track : other_length) {
        track.first = 5632;
    }
    collection.archives.emplace_back("2000a.qax", intact(other_length));
    collection.archives.emplace_back("2000c.qax", cut_in_track(other_length, 40));
    collection.lines.push_back({"2000a.qax", "2000a.qax", "", ""});
    collection.lines.push_back({"2000a.qax", "2000c.qax", "intact twin", "41 of 80 tracks agree, none differs"});
    collection.lines.insert(collection.lines.end(), ungrouped.begin(), ungrouped.end());
    expect_groups(collection);
}

TEST(QaxScanTwins, ThousandsOfDisksAreSortedOutAsAFewAre) {
    // Enough disks that their groups are sorted out in several parts: every disk's
    // group must come out whole and in path order wherever the parts meet. Every
    // second disk has another intact copy, every third a copy cut short, some of
    // those named before the disk's own copies; a few share their first ten tracks
    // with a disk of their own, and a copy cut in those fits both.
    constexpr std::size_t DISKS = 2600;
    const auto sums_of = [](std::size_t disk) {
        Disk made;
        for (std::size_t number = 0; number < 80; ++number) {
            // The sums wrap past 65535 here, yet no two disks get the same one for the same track:
            // 84 times the difference of their numbers would have to be a multiple of 65536, which
            // first happens 16384 disks apart. The highest number used stays below 5200.
            made.emplace_back(11264, static_cast<std::uint16_t>(disk * 84 + number));
        }
        return made;
    };
    Collection collection{"thousands of disks", {}, {}, nullptr};
    std::size_t groups = 0;
    std::size_t twins = 0;
    std::size_t candidates = 0;
    for (std::size_t disk = 0; disk < DISKS; ++disk) {
        const std::string stem = std::to_string(10000 + disk);
        const Disk tracks = sums_of(disk);
        const std::string own = stem + "a.qax";
        const std::string copy = stem + "b.qax";
        // A name ending in 0.qax sorts before the disk's a.qax. The expected lines still put the
        // intact archives first, so this shows that the order inside a group does not follow the
        // path alone.
        const std::string damaged = stem + (disk % 7 == 0 ? "0.qax" : "c.qax");
        const std::string sharing = stem + "d.qax";
        const std::string cut_in_shared = stem + "x.qax";
        collection.archives.emplace_back(own, intact(tracks));
        const bool copied = disk % 2 == 0;
        const bool cut = disk % 3 == 0;
        // Picks disks 5, 405 and so on up to 2405, seven in all. They are odd, so none of them has
        // a second intact copy, but 405 and 1605 also have a copy cut at track 40.
        const bool shared = disk % 400 == 5;
        if (copied) {
            collection.archives.emplace_back(copy, intact(tracks));
        }
        if (cut) {
            collection.archives.emplace_back(damaged, cut_in_track(tracks, 40));
        }
        if (shared) {
            // Numbers from DISKS upwards are used by no disk of the loop, so past the ten copied
            // tracks this disk matches nothing else.
            Disk sharing_ten = sums_of(DISKS + disk);
            std::copy(tracks.begin(), tracks.begin() + 10, sharing_ten.begin());
            collection.archives.emplace_back(sharing, intact(sharing_ten));
            collection.archives.emplace_back(cut_in_shared, cut_in_track(tracks, 5));
        }
        // Such a disk has a single intact archive, which is scanned but forms no group and gets no
        // line.
        if (!copied && !cut && !shared) {
            continue;
        }
        ++groups;
        collection.lines.push_back({own, own, "", ""});
        if (copied) {
            collection.lines.push_back({own, copy, "", ""});
        }
        if (cut) {
            ++twins;
            collection.lines.push_back({own, damaged, "intact twin", "41 of 80 tracks agree, none differs"});
        }
        if (shared) {
            // The sharing disk forms a second group, while the copy that fits both is one
            // candidate only.
            ++groups;
            ++candidates;
            const char* evidence = "6 of 80 tracks agree, none differs, but 2 disks fit";
            collection.lines.push_back({own, cut_in_shared, "candidates", evidence});
            collection.lines.push_back({sharing, sharing, "", ""});
            collection.lines.push_back({sharing, cut_in_shared, "candidates", evidence});
        }
    }
    // The plural wording is fixed, which holds as long as each of the three counts is more than
    // one.
    const std::string counts = std::to_string(groups) + " groups of archives of one disk, " + std::to_string(twins) +
                               " damaged archives have an intact twin, " + std::to_string(candidates) +
                               " have candidates, 0 have no twin found, 0 have no evidence";
    // The collection only borrows this text, so `counts` must outlive the call below. Until this
    // line the pointer is null and must not be used.
    collection.counts = counts.c_str();
    expect_groups(collection);
}

}  // namespace
