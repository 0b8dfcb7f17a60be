// SPDX-License-Identifier: MIT
// QaxScan's verdict on every archive of a generated collection must be QaxCheck's:
// the same status and the same message. The collection holds every kind of fault
// at many places, behind leading bytes of many lengths; a large archive, which QaxScan
// reads another way than a small one, holds faults past the edges of its windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "archive_layout.h"
#include "program_runner.h"
#include "test_vocabulary.h"

namespace {

namespace fs = std::filesystem;

constexpr int ARCHIVES = 1200;
constexpr int KINDS = 15;

// Writes archive `index` of the collection at `path`: its kind is index % KINDS,
// everything else is drawn from a generator seeded with the index. Returns the
// archive QaxCheck is to check, which lies inside `path` where that is a directory.
fs::path write_collection_archive(const fs::path& path, int index) {
    std::mt19937 draw(static_cast<std::uint32_t>(index));
    const auto below = [&](std::size_t limit) { return static_cast<std::size_t>(draw() % limit); };
    ArchiveImage image = typical_archive();
    image.leading = Bytes(4 * below(8) * (below(4) == 0 ? 100 : 1), 0);
    const std::size_t tracks = 1 + below(6);
    for (std::size_t number = 0; number < tracks; ++number) {
        image.tracks.push_back(make_track(static_cast<std::int16_t>(number),
                                          pseudo_random_bytes(1 + below(3000), static_cast<std::uint32_t>(draw()))));
    }
    TrackRecord& victim = image.tracks[below(tracks)];
    const int kind = index % KINDS;
    switch (kind) {
    case 1:
        image.trailing = pseudo_random_bytes(1 + below(19), static_cast<std::uint32_t>(draw()));
        break;
    case 2:
        image.magic = false;
        break;
    case 3:
        image.leading = Bytes(4092, 0);
        break;
    case 5:
        image.right_info_crc = false;
        image.info.info_crc = static_cast<std::uint16_t>(draw());
        break;
    case 6:
        victim.header.track_id = static_cast<std::uint16_t>(0x5453 + below(1000));
        break;
    case 7:
        victim.right_header_crc = false;
        victim.header.HCRC = static_cast<std::uint16_t>(draw());
        break;
    case 9:
        victim.packed.clear();
        victim.header.Plength = 0;
        break;
    case 10:
        victim.right_data_crc = false;
        victim.header.DCRC = static_cast<std::uint16_t>(draw());
        break;
    case 11:
        return path;
    case 12: {
        // A directory named like an archive is searched, and the archive it holds (of
        // a kind 0 to 10, each a file) is checked.
        fs::create_directory(path);
        return write_collection_archive(path / "inside.qax", index - kind + static_cast<int>(below(11)));
    }
    case 14:
#ifndef _WIN32
        fs::create_symlink(path.filename().string() + ".gone", path);
#endif
        return path;
    default:
        break;
    }
    const std::size_t whole_tracks = build_archive(image).size();
    if (kind == 13) {
        image.tracks.push_back(make_track(static_cast<std::int16_t>(tracks), pseudo_random_bytes(64, 1)));
    }
    Bytes bytes = build_archive(image);
    if (kind == 4) {
        bytes.resize(image.leading.size() + 4 + below(52));
    } else if (kind == 8) {
        bytes.resize(bytes.size() - 1 - below(image.tracks.back().packed.size()));
    } else if (kind == 13) {
        bytes.resize(whole_tracks + 1 + below(TRACK_HEADER_SIZE - 1));
    }
    write_file(path, bytes);
    return path;
}

// QaxCheck's verdict as QaxScan writes it: "STATUS" and, for a fault, a tab and the
// message without its leading blank and line ends.
std::string qaxcheck_verdict(const std::string& path) {
    const ProgramRun run = run_program(QAXCHECK_PATH, {path});
    std::string text = run.out.substr(std::min(run.out.size(), platform_text(banner("QaxCheck")).size()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // The progress lines before the message each end in a carriage return.
    const std::size_t last_progress = text.rfind('\r');
    text = text.substr(last_progress == std::string::npos ? 0 : last_progress + 1);
    if (run.status == 0 || text.empty() || text[0] != ' ') {
        return std::to_string(run.status);
    }
    return std::to_string(run.status) + "\t" + text.substr(1);
}

TEST(QaxScanAgreement, EveryVerdictIsQaxChecksOnACollectionWithEveryFault) {
    TemporaryDirectory directory;
    std::vector<std::string> paths;
    std::string list;
    for (int index = 0; index < ARCHIVES; ++index) {
        const fs::path path = directory.path / ("archive-" + std::to_string(10000 + index) + ".qax");
        paths.push_back(write_collection_archive(path, index).string());
        list += path.string() + '\0';
    }
    write_file(directory.path / "list", Bytes(list.begin(), list.end()));

    const ProgramRun scan = run_program(QAXSCAN_PATH, {"-q", "--from", (directory.path / "list").string()});
    std::map<std::string, std::string> scanned;
    std::map<std::string, std::string> reasons;
    const std::string line_end = platform_text("\n");
    for (std::size_t at = 0; at < scan.out.size();) {
        std::size_t end = scan.out.find(line_end, at);
        if (end == std::string::npos) {
            end = scan.out.size();
        }
        const std::string line = scan.out.substr(at, end - at);
        const std::size_t path_start = line.find('\t') + 1;
        const std::size_t path_end = std::min(line.find('\t', path_start), line.size());
        // QaxCheck gives no reason: the system's follows the message of what could not be opened.
        const std::size_t message_end = std::min(line.find('\t', path_end + 1), line.size());
        const std::string path = line.substr(path_start, path_end - path_start);
        scanned[path] = line.substr(0, path_start - 1) + line.substr(path_end, message_end - path_end);
        if (message_end < line.size()) {
            reasons[path] = line.substr(message_end + 1);
        }
        at = end + line_end.size();
    }
    ASSERT_EQ(scanned.size(), paths.size());
    EXPECT_EQ(scan.status, 1);

    // QaxCheck runs one process per archive. Several at a time keep the test short;
    // under Wine, processes started from several threads at once now and then never
    // start, so the Windows build checks every eighth archive, one at a time (every
    // kind still comes up, since the kinds repeat every 15 archives). Under qemu-user
    // a process started from one thread while others run can hang before it reaches
    // its program, so there every archive is checked one at a time.
#ifdef _WIN32
    constexpr std::size_t step = 8;
    const unsigned parallel = 1;
#elif defined(PROGRAMS_RUN_UNDER_EMULATOR)
    constexpr std::size_t step = 1;
    const unsigned parallel = 1;
#else
    constexpr std::size_t step = 1;
    const unsigned parallel = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
#endif
    std::vector<std::string> checked(paths.size());
    std::vector<std::thread> runners;
    for (unsigned runner = 0; runner < parallel; ++runner) {
        runners.emplace_back([&, runner] {
            for (std::size_t index = runner * step; index < paths.size(); index += parallel * step) {
                checked[index] = qaxcheck_verdict(paths[index]);
            }
        });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    std::map<std::string, int> statuses;
    for (std::size_t index = 0; index < paths.size(); index += step) {
        EXPECT_EQ(scanned[paths[index]], checked[index]) << paths[index];
        // Every archive that could not be opened is missing, or a link to nothing.
        EXPECT_EQ(reasons[paths[index]], checked[index].starts_with("11\t") ? file_not_found_reason() : "")
            << paths[index];
        ++statuses[checked[index].substr(0, checked[index].find('\t'))];
    }
    // Every status QaxCheck can give is among them, each many times.
    for (const char* status : {"0", "11", "12", "13", "15", "16", "17", "18"}) {
        EXPECT_GE(statuses[status], static_cast<int>(ARCHIVES / KINDS / step)) << status;
    }
}

// QaxScan's whole line for the archive at `path` with QaxCheck's verdict on it.
std::string line_with_qaxchecks_verdict(const std::string& path) {
    const std::string verdict = qaxcheck_verdict(path);
    const std::size_t status_end = std::min(verdict.find('\t'), verdict.size());
    return verdict.substr(0, status_end) + "\t" + path + verdict.substr(status_end) + platform_text("\n");
}

// 72 MiB of track records of 65535 zero bytes (whose data CRC is 0), held in a
// sparse file of headers alone: past a window's end of the mapping a large archive
// is read through, and far past the size from which it is read so, holding a few
// megabytes of it at a time.
TEST(QaxScanAgreement, ALargeArchiveGetsQaxChecksVerdict) {
    constexpr std::uint64_t RECORD = TRACK_HEADER_SIZE + 65535;
    constexpr std::uint64_t FIRST_TRACK = MAGIC_SIZE + INFO_HEADER_SIZE;
    constexpr std::uint64_t TRACKS = (std::uint64_t{72} << 20) / RECORD;
    constexpr std::uint64_t ACROSS_FIRST_WINDOW = ((std::uint64_t{32} << 20) - FIRST_TRACK) / RECORD;
    constexpr std::uint64_t PAST_SECOND_WINDOW = ((std::uint64_t{64} << 20) - FIRST_TRACK) / RECORD + 1;
    enum class Damage { none, track_id, header_crc, data_crc, cut };
    const struct {
        const char* what;
        Damage damage;
        std::uint64_t track;
        int qaxcheck_status;
    } cases[] = {
        {"whole", Damage::none, 0, 0},
        {"an identifier wrong past the second window", Damage::track_id, PAST_SECOND_WINDOW, 15},
        {"a header CRC wrong across the first window's end", Damage::header_crc, ACROSS_FIRST_WINDOW, 16},
        {"a data CRC wrong past the second window", Damage::data_crc, PAST_SECOND_WINDOW, 18},
        {"cut within the last record", Damage::cut, TRACKS - 1, 17},
    };
    TemporaryDirectory directory;
    const std::string path = (directory.path / "LARGE.QAX").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        {
            std::ofstream file(path, std::ios::binary);
            const Bytes front = build_archive(typical_archive());
            file.write(reinterpret_cast<const char*>(front.data()), static_cast<std::streamsize>(front.size()));
            // Writing past the end leaves holes: only the headers take room on disk.
            for (std::uint64_t track = 0; track < TRACKS; ++track) {
                TrackHeader header = make_track(static_cast<std::int16_t>(track), {}).header;
                header.Plength = 65535;
                header = with_right_crcs(header, {});
                if (track == c.track && c.damage == Damage::track_id) {
                    header.track_id = 0x5453;
                } else if (track == c.track && c.damage == Damage::header_crc) {
                    header.HCRC = static_cast<std::uint16_t>(header.HCRC ^ 0x0101);
                } else if (track == c.track && c.damage == Damage::data_crc) {
                    header.DCRC = 0xAF23;
                    header.HCRC = track_header_crc(header);
                }
                const Bytes raw = encode_track_header(header);
                file.seekp(static_cast<std::streamoff>(FIRST_TRACK + track * RECORD));
                file.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
            }
            ASSERT_TRUE(file.good());
        }
        fs::resize_file(path, FIRST_TRACK + TRACKS * RECORD - (c.damage == Damage::cut ? 1000 : 0));
        const std::string expected = line_with_qaxchecks_verdict(path);
        EXPECT_EQ(expected.substr(0, expected.find('\t')), std::to_string(c.qaxcheck_status));
        // One thread, and as many as there are processors: either way one archive is checked by one thread.
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-q", "-j", "1"}, std::vector<std::string>{"-q"}}) {
            std::vector<std::string> arguments = options;
            arguments.push_back(path);
#ifdef QAX_PEAK_MEMORY_MEASURED
            const MeasuredRun measured = run_measured_program(QAXSCAN_PATH, arguments);
            EXPECT_LE(measured.peak_memory, PEAK_MEMORY_BOUND) << options.size();
            const ProgramRun& scan = measured.run;
#else
            const ProgramRun scan = run_program(QAXSCAN_PATH, arguments);
#endif
            EXPECT_EQ(scan.out, expected) << options.size();
            EXPECT_EQ(scan.status, c.qaxcheck_status == 0 ? 0 : 1);
            EXPECT_EQ(scan.err, "");
        }
    }
}

}  // namespace
