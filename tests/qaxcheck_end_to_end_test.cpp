// SPDX-License-Identifier: MIT
// QaxCheck's walk over the track records, run as the built program on archives
// written by the test builder; whole outputs compared byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "archive_builder.h"
#include "crc16.h"
#include "program_runner.h"
#include "test_vocabulary.h"

namespace {

// The packed data has 1000, 1010 and 1020 bytes, seeded with the track number. Cases call this
// again to work out expected CRCs, so each call must yield the same bytes.
ArchiveImage three_tracks() {
    ArchiveImage image = typical_archive();
    for (std::int16_t number = 0; number < 3; ++number) {
        image.tracks.push_back(make_track(number, pseudo_random_bytes(1000 + 10 * static_cast<std::size_t>(number),
                                                                      static_cast<std::uint32_t>(number))));
    }
    return image;
}

// The number has at least two characters, sign included: 5 gives "05" and -1 gives "-1". The text
// ends in a carriage return, so on a terminal the next one overwrites it.
std::string progress(const std::string& name, int number) {
    return formatted(" Testing file %s ... %02d\r", name.c_str(), number);
}

std::string ok_line(const std::string& name) {
    return " File " + name + " is OK!                                 \n\n";
}

std::uint16_t crc_of(const Bytes& bytes) { return crc16(bytes.data(), bytes.size()); }

struct CheckCase {
    const char* what;
    // A function and not the bytes themselves, so each archive is built only when its test runs.
    std::function<Bytes()> archive;
    // The expected output after the banner, given the completed archive name.
    std::function<std::string(const std::string&)> expected;
    int status;
};

// A track's progress text is expected only once the whole track has passed: when track 2 fails,
// whether in its header or its data, only 0 and 1 appear. The first error ends the output, and the
// status tells its kind: 15 for the identifier, 16 for the header CRC, 17 for a short read, 18 for
// the data CRC.
const CheckCase CASES[] = {
    {"intact archive of three tracks", [] { return build_archive(three_tracks()); },
     [](const std::string& n) { return progress(n, 0) + progress(n, 1) + progress(n, 2) + ok_line(n); }, 0},
    {"no track records", [] { return build_archive(typical_archive()); },
     [](const std::string& n) { return ok_line(n); }, 0},
    {"partial header of one byte at the end",
     [] {
         ArchiveImage image = three_tracks();
         image.trailing = {'T'};
         return build_archive(image);
     },
     [](const std::string& n) { return progress(n, 0) + progress(n, 1) + progress(n, 2) + ok_line(n); }, 0},
    {"partial header of nineteen bytes at the end",
     [] {
         ArchiveImage image = three_tracks();
         const Bytes header = encode_track_header(make_track(3, Bytes(10)).header);
         // A header that breaks off counts as the end of the archive and not as an error, so the
         // run still ends in OK with status 0, as with the single byte above.
         image.trailing.assign(header.begin(), header.begin() + 19);
         return build_archive(image);
     },
     [](const std::string& n) { return progress(n, 0) + progress(n, 1) + progress(n, 2) + ok_line(n); }, 0},
    {"track numbers shown with two digits and a sign",
     [] {
         ArchiveImage image = typical_archive();
         // The numbers are neither consecutive nor ascending, so the walk must show what each
         // header holds without checking the sequence. The last is the lowest value of a signed
         // 16-bit number.
         image.tracks = {make_track(5, Bytes(3, 1)), make_track(-1, Bytes(3, 2)), make_track(123, Bytes(3, 3)),
                         make_track(0, Bytes(3, 4)), make_track(-32768, Bytes(3, 5))};
         return build_archive(image);
     },
     [](const std::string& n) {
         return " Testing file " + n + " ... 05\r Testing file " + n + " ... -1\r Testing file " + n + " ... 123\r" +
                " Testing file " + n + " ... 00\r Testing file " + n + " ... -32768\r" + ok_line(n);
     },
     0},
    {"packed data of 20000 and of 65535 bytes, and bytes that text mode would change",
     [] {
         ArchiveImage image = typical_archive();
         // 65535 is the largest 16-bit value. The short third track holds carriage returns, line
         // feeds and 0x1A, which a file opened in text mode could alter or take for its end on
         // some platforms.
         image.tracks = {make_track(0, pseudo_random_bytes(20000, 7)), make_track(1, pseudo_random_bytes(65535, 8)),
                         make_track(2, Bytes{0x0D, 0x0A, 0x1A, 0x0A, 0x0D, 0x1A, 0x00})};
         return build_archive(image);
     },
     [](const std::string& n) { return progress(n, 0) + progress(n, 1) + progress(n, 2) + ok_line(n); }, 0},
    {"identifier bytes in the other order",
     [] {
         ArchiveImage image = three_tracks();
         image.tracks[1].header.track_id = 0x5254;
         return build_archive(image);
     },
     [](const std::string& n) { return progress(n, 0) + " Header Identification Error.  ID:5254.\n\n"; }, 15},
    {"first track without the identifier, whatever its CRC",
     [] {
         ArchiveImage image = three_tracks();
         image.tracks[0].header.track_id = 0x0001;
         // The header has two faults at once, and expecting status 15 instead of 16 fixes the
         // order: the identifier is examined before the CRC.
         image.tracks[0].right_header_crc = false;
         return build_archive(image);
     },
     [](const std::string&) { return std::string(" Header Identification Error.  ID:0001.\n\n"); }, 15},
    {"damaged header CRC",
     [] {
         ArchiveImage image = three_tracks();
         image.tracks[2].right_header_crc = false;
         image.tracks[2].header.HCRC = 0xBEEF;
         return build_archive(image);
     },
     [](const std::string& n) {
         // The undamaged track is rebuilt to obtain the CRC the program should compute, while BEEF
         // is the stored value it should report.
         const TrackRecord track = three_tracks().tracks[2];
         return progress(n, 0) + progress(n, 1) +
                formatted(" Header CRC Error.  O:BEEF  N:%04X.\n\n",
                          unsigned{with_right_crcs(track.header, track.packed).HCRC});
     },
     16},
    {"packed data cut short by the end of the file",
     [] {
         Bytes bytes = build_archive(three_tracks());
         // Drops the last packed byte of track 2. Its header is still complete, so the missing
         // data is an error, unlike a header that breaks off.
         bytes.pop_back();
         return bytes;
     },
     [](const std::string& n) { return progress(n, 0) + progress(n, 1) + " File IO error. Short Read\n\n"; }, 17},
    {"Plength 0",
     [] {
         ArchiveImage image = three_tracks();
         // The empty track goes in second place, so only track 0 shows progress. No data is
         // missing from the file, yet a length of zero is expected to be reported as a short read.
         image.tracks.insert(image.tracks.begin() + 1, make_track(9, Bytes{}));
         return build_archive(image);
     },
     [](const std::string& n) { return progress(n, 0) + " File IO error. Short Read\n\n"; }, 17},
    {"one flipped bit in the packed data",
     [] {
         Bytes bytes = build_archive(three_tracks());
         // Track 2 ends the file, so 500 bytes from the end is offset 520 of its 1020 packed
         // bytes. The expected text below flips the same bit in its own copy.
         bytes[bytes.size() - 500] ^= 0x10;
         return bytes;
     },
     [](const std::string& n) {
         Bytes packed = three_tracks().tracks[2].packed;
         // Taken before the flip, since the header still stores the CRC of the intact data.
         const std::uint16_t stored = crc_of(packed);
         packed[packed.size() - 500] ^= 0x10;
         return progress(n, 0) + progress(n, 1) +
                formatted(" Data CRC Error.  O:%04X  N:%04X\n\n", unsigned{stored}, unsigned{crc_of(packed)});
     },
     18},
};

// GoogleTest finds this by argument-dependent lookup and prints the description in place of the
// object's raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.what; }

class QaxCheckRun : public testing::TestWithParam<CheckCase> {};

// The test names are derived from the descriptions, so two cases must not end up with the same
// one.
INSTANTIATE_TEST_SUITE_P(Cases, QaxCheckRun, testing::ValuesIn(CASES),
                         [](const auto& test) { return test_name(test.param.what); });

TEST_P(QaxCheckRun, PrintsAndEndsAsExpected) {
    TemporaryDirectory directory;
    write_file(directory.path / "DISK.QAX", GetParam().archive());
    // The program is given the name without its extension, but its messages must show the
    // completed one.
    const std::string name = (directory.path / "DISK.QAX").string();
    const ProgramRun result = run_program(QAXCHECK_PATH, {(directory.path / "DISK").string()});
    EXPECT_EQ(result.out, platform_text(banner("QaxCheck") + GetParam().expected(name)));
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err, "");
}

}  // namespace
