// SPDX-License-Identifier: MIT
#include "qaxcheck_program.h"

#include "program_frame.h"
#include "track_verification.h"

void run_qaxcheck(int argc, char** argv) {
    const OpenArchive archive = start_program("QaxCheck", TrackReading::whole_records, argc, argv);
    verify_tracks(archive.stream, archive.name);
}
