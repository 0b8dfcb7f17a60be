// SPDX-License-Identifier: MIT
// QaxInfo's whole run over an arbitrary file, as a process of its own, once reading
// it through a mapping and once with positioned reads: each must end
// with the status that this harness's own reading of the file gives (0, or 12 or 13
// from the front half), with nothing on standard error, a report of the expected
// number of lines whose first line names the file and its true size, and exactly
// the track rows that the harness's own walk over the records finds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive_layout.h"
#include "program_in_child.h"
#include "qaxinfo_program.h"
#include "reference_check.h"
#include "test_vocabulary.h"

namespace {

// The offset of cpu_speed in the information header.
constexpr std::size_t CPU_SPEED_OFFSET = 36;

// Lines of the report when the CPU speed line is left out, the empty line after it aside.
constexpr std::size_t REPORT_LINES_WITHOUT_SPEED = 14;

std::size_t count_lines(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

void check_run(const ChildRun& run, const std::uint8_t* data, std::size_t size) {
    if (run.signal != 0 || (run.status != 0 && run.status != 12 && run.status != 13)) {
        report_bad_run(run, "QaxInfo crashed or ended with an undocumented status");
    }
    if (!run.err.empty()) {
        report_bad_run(run, "QaxInfo wrote to standard error");
    }
    const FrontHalf front = reference_front_half(data, size);
    if (run.status != front.status) {
        report_bad_run(
            run, ("QaxInfo's status differs from the file's true verdict, " + std::to_string(front.status)).c_str());
    }
    // The banner ends at the first empty line.
    const std::size_t banner_end = run.out.find("\n\n");
    if (banner_end == std::string::npos || !is_banner(run.out.substr(0, banner_end + 2), "QaxInfo")) {
        report_bad_run(run, "QaxInfo's banner is missing or damaged");
    }
    const std::string rest = run.out.substr(banner_end + 2);
    if (front.status != 0) {
        if (rest != front.message) {
            report_bad_run(run, ("QaxInfo's message differs from the expected:\n" + front.message).c_str());
        }
        return;
    }
    const std::string first_line = " File: " + run.name + "  Size: " + std::to_string(size) + "  Created: ";
    const std::size_t report_end = rest.find("\n\n");
    const std::string listing = LISTING_HEADING + reference_track_rows(data, size, front.first_track) + "\n\n";
    const std::size_t info_header = front.first_track - INFO_HEADER_SIZE;
    const bool has_speed = big_endian_16(data + info_header + CPU_SPEED_OFFSET) != 0;
    if (rest.compare(0, first_line.size(), first_line) != 0 || report_end == std::string::npos ||
        count_lines(rest.substr(0, report_end + 1)) != REPORT_LINES_WITHOUT_SPEED + (has_speed ? 1 : 0) ||
        rest.substr(report_end + 2) != listing) {
        report_bad_run(run,
                       ("QaxInfo's report or listing differs from the expected; the listing:\n" + listing).c_str());
    }
}

// Each way of reading the file is held to the same expected report, byte for byte.
constexpr ProgramEntry BOTH_READING_PATHS[] = {
    [](int argc, char** argv) { run_qaxinfo(argc, argv, AllowedPaths::mapped_where_possible); },
    [](int argc, char** argv) { run_qaxinfo(argc, argv, AllowedPaths::streamed_only); },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const ProgramEntry entry : BOTH_READING_PATHS) {
        check_run(run_program_in_child(entry, data, size), data, size);
    }
    return 0;
}
