// SPDX-License-Identifier: MIT
#pragma once

#include "archive_layout.h"
#include "archive_reader.h"

#include <cstddef>

// The listing's row for one track: its definition. The lengths are shown as signed
// 16-bit numbers (40000 shows as -25536), like every 16-bit decimal the viewer prints.
inline constexpr char TRACK_ROW_FORMAT[] = "  %2d     %5d    %5d   %6s  %04X  %04X  %04X\n";

// Holds the longest row.
inline constexpr std::size_t TRACK_ROW_SIZE = 96;

// Writes the row TRACK_ROW_FORMAT gives `track` to `row`, without a terminator, and
// returns its length.
std::size_t lay_out_track_row(const TrackHeader& track, char (&row)[TRACK_ROW_SIZE]);

// Lists the track records from the reader's position (the first track record) up to
// the end of the file or the first header without the track identifier, passing
// over each track's packed data. A file that shrinks under the listing ends it
// there, as its end would. Closes the archive and ends the process with status 0.
[[noreturn]] void list_tracks(ArchiveReader& reader);
