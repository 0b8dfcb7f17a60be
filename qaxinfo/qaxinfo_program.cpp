// SPDX-License-Identifier: MIT
#include "qaxinfo_program.h"

#include "information_report.h"
#include "program_frame.h"
#include "track_listing.h"

void run_qaxinfo(int argc, char** argv) {
    const OpenArchive archive = start_program("QaxInfo", TrackReading::headers_only, argc, argv);
    print_information_report(archive.name, archive.info);
    list_tracks(archive.stream);
}
