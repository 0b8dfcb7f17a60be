// SPDX-License-Identifier: MIT
#include "track_listing.h"

#include "archive_layout.h"
#include "exit_status.h"
#include "name_tables.h"
#include "platform.h"
#include "program_output.h"

namespace {

// Whatever stops the walk (the end of the file, a partial header, a read error, a
// header without the identifier) simply ends the listing: it verifies nothing.
// Holds no resource of its own: a bus error may leave it at any point.
void list_rows(void* reader) {
    ArchiveReadBuffer& buffer = *static_cast<ArchiveReadBuffer*>(reader);
    const unsigned char* raw = nullptr;
    while (take_bytes(buffer, TRACK_HEADER_SIZE, raw) == TRACK_HEADER_SIZE) {
        const TrackHeader track = decode_track_header(raw);
        if (track.track_id != TRACK_ID) {
            break;
        }
        // The lengths are shown as signed 16-bit numbers (40000 shows as -25536), the form
        // the listing has always had; the skip below uses Plength as the unsigned count it is.
        print_output("  %2d     %5d    %5d   %6s  %04X  %04X  %04X\n", int{track.track_number},
                     int{static_cast<std::int16_t>(track.Plength)}, int{static_cast<std::int16_t>(track.Ulength)},
                     code_name(COMPRESSION_NAMES, track.Cmode).text, unsigned{track.USUM}, unsigned{track.HCRC},
                     unsigned{track.DCRC});
        skip_bytes(buffer, track.Plength);
    }
}

}  // namespace

void list_tracks(ArchiveReadBuffer& buffer) {
    print_output(" Track  Plength  Ulength  Cmode   USUM  HCRC  DCRC\n"
                 " -----  -------  -------  ------  ----  ----  ----\n");
    run_until_bus_error(list_rows, &buffer);
    print_output("\n\n");
    close_archive_file(buffer);
    finish(ExitStatus::ok);
}
