// SPDX-License-Identifier: MIT
#include "track_listing.h"

#include "archive_layout.h"
#include "exit_status.h"
#include "name_tables.h"
#include "printf_layout.h"
#include "program_output.h"

namespace {

constexpr auto TRACK_ROW = parse_format<conversion_count(TRACK_ROW_FORMAT)>(TRACK_ROW_FORMAT);
static_assert(longest_layout(TRACK_ROW, CODE_NAME_SIZE - 1) <= TRACK_ROW_SIZE);

// Whatever stops the walk (the end of the file, a partial header, a read error, a
// header without the identifier) simply ends the listing: it verifies nothing.
// Holds no resource of its own: a bus error may leave it at any point.
void list_rows(void* listing_reader) {
    ArchiveReader& reader = *static_cast<ArchiveReader*>(listing_reader);
    const unsigned char* raw = nullptr;
    while (take_bytes(reader, TRACK_HEADER_SIZE, raw) == TRACK_HEADER_SIZE) {
        const TrackHeader track = decode_track_header(raw);
        if (track.track_id != TRACK_ID) {
            break;
        }
        char row[TRACK_ROW_SIZE];
        write_output(row, lay_out_track_row(track, row));
        // The row shows Plength signed; the skip uses it as the unsigned count it is.
        skip_bytes(reader, track.Plength);
    }
}

}  // namespace

std::size_t lay_out_track_row(const TrackHeader& track, char (&row)[TRACK_ROW_SIZE]) {
    const char* end = lay_out<TRACK_ROW>(row, int{track.track_number}, int{static_cast<std::int16_t>(track.Plength)},
                                         int{static_cast<std::int16_t>(track.Ulength)},
                                         code_name(COMPRESSION_NAMES, track.Cmode).text, unsigned{track.USUM},
                                         unsigned{track.HCRC}, unsigned{track.DCRC});
    return static_cast<std::size_t>(end - row);
}

void list_tracks(ArchiveReader& reader) {
    print_output(" Track  Plength  Ulength  Cmode   USUM  HCRC  DCRC\n"
                 " -----  -------  -------  ------  ----  ----  ----\n");
    run_walk(reader, list_rows, &reader);
    print_output("\n\n");
    close_archive_file(reader);
    finish(ExitStatus::ok);
}
