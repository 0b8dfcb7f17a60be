// SPDX-License-Identifier: MIT
#include "track_listing.h"

#include "archive_layout.h"
#include "exit_status.h"
#include "name_tables.h"
#include "platform.h"
#include "program_output.h"

void list_tracks(std::FILE* stream) {
    print_output(" Track  Plength  Ulength  Cmode   USUM  HCRC  DCRC\n"
                  " -----  -------  -------  ------  ----  ----  ----\n");
    unsigned char raw[TRACK_HEADER_SIZE];
    // Each header is read where it lies, with one positioned read and no seek, so the
    // packed data between headers is never read. Whatever stops the walk (the end of
    // the file, a partial header, a read error, a header without the identifier)
    // simply ends the listing: it verifies nothing.
    std::int64_t header_at = stream_position(stream);
    while (header_at >= 0 &&
           read_at(stream, static_cast<std::uint64_t>(header_at), raw, TRACK_HEADER_SIZE) == TRACK_HEADER_SIZE) {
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
        header_at += static_cast<std::int64_t>(TRACK_HEADER_SIZE + track.Plength);
    }
    print_output("\n\n");
    std::fclose(stream);
    finish(ExitStatus::ok);
}
