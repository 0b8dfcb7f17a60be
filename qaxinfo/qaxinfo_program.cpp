// SPDX-License-Identifier: MIT
#include "qaxinfo_program.h"

#include <string>

#include "archive_verification.h"
#include "exit_status.h"
#include "information_report.h"
#include "program_frame.h"
#include "program_output.h"
#include "track_listing.h"

namespace {

// One archive is listed per run; the reader is too large for the stack.
ArchiveReader reader;

struct FrontHalf {
    ArchiveReader* reader;
    InfoHeader info;
    ArchiveVerdict verdict;
};

void read_front_half(void* front_half) {
    FrontHalf& front = *static_cast<FrontHalf*>(front_half);
    front.verdict = check_information_header(*front.reader, front.info);
}

}  // namespace

void run_qaxinfo(int argc, char** argv, AllowedPaths allowed_paths) {
    const std::string name = start_program("QaxInfo", argc, argv);
    reader.options.allowed_paths = allowed_paths;
    FrontHalf front{&reader, InfoHeader{}, ArchiveVerdict{ExitStatus::cannot_open_archive, 0, 0, 0, 0}};
    if (!open_archive_file(name.c_str(), TrackReading::headers_only, reader)) {
        fail_with_verdict(front.verdict, name.c_str());
    }
    // A file cut while its first bytes are read ends there, as at its end.
    if (!run_walk(reader, read_front_half, &front)) {
        front.verdict.status = ExitStatus::info_header_not_found;
    }
    if (front.verdict.status != ExitStatus::ok) {
        fail_with_verdict(front.verdict, name.c_str());
    }
    print_information_report(name, front.info);
    list_tracks(reader);
}
