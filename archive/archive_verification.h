// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive_layout.h"
#include "archive_reader.h"
#include "exit_status.h"

// The whole check of one archive, as QaxCheck judges it, without printing or ending
// the process, so that every program that judges archives reads them one way.

// The outcome of checking one archive.
struct ArchiveVerdict {
    ExitStatus status;       // ok, or the first fault: 11, 12, 13, 15, 16, 17, 18
    std::uint16_t found;     // 13, 16, 18: the stored value (O); 15: the identifier read (ID)
    std::uint16_t computed;  // 13, 16, 18: the computed value (N)
    std::uint64_t tracks;    // track records that passed every test
    std::uint64_t bytes;     // bytes of the file read or walked over before the verdict
};

// Called after a track record has passed every test (QaxCheck prints its progress line here).
using TrackPassed = void (*)(void* context, std::int16_t track_number);

// What a check hands out for a catalogue when asked: the information header, the
// number of track records a listing finds (the one QaxInfo prints), and each
// trustworthy track record: one whose header CRC is right, in walk order. Past a
// data fault the walk knows where the next record starts and goes on; past a header
// fault or a cut it does not, so the records before it are all there is. A wrong
// information header CRC leaves the track records trustworthy.
struct ArchiveListing {
    // Takes each trustworthy record past the first `summary_room`, whose summaries
    // (TRACK_SUMMARY_BYTES each) the walk writes at `summaries` instead, one after the other.
    void (*on_trusted_track)(void* context, const TrackHeader& track);
    void* context;
    unsigned char* summaries = nullptr;
    std::size_t summary_room = 0;
    bool header_intact = false;  // whether `info` holds an information header whose CRC is right
    InfoHeader info{};
    std::uint64_t file_size = 0;  // a regular file's size at opening, else 0
    std::uint64_t tracks_listed = 0;
    std::uint64_t tracks_trusted = 0;
};

// Opens `path` (already completed, opened as given), finds the magic, verifies the
// information header and walks every track record: identifier, header CRC, packed
// data present and whole, data CRC. Thread-safe with one `reader` per thread: no
// mutable global state; a file that shrinks while it is read gives 17, never a crash
// and never ok. `on_track_passed` may be null. With a `listing`, a fault in the
// information header's CRC or inside a track record leaves the verdict as it is and
// the walk goes on past it as a listing does, up to the end of the file or a header
// without the identifier.
ArchiveVerdict verify_archive(const char* path, ArchiveReader& reader, TrackPassed on_track_passed, void* context,
                              ArchiveListing* listing = nullptr);

// The same for an archive whose reading has started (open_archive_file,
// start_reading_archive); closes it.
ArchiveVerdict verify_open_archive(ArchiveReader& reader, TrackPassed on_track_passed, void* context,
                                   ArchiveListing* listing = nullptr);

// Finds the magic from the start of the open archive, reads the information header
// into `info` and verifies its CRC: ok, 12 or 13 (with the stored and computed CRC).
// Reads what may be a mapping: call it within run_walk.
ArchiveVerdict check_information_header(ArchiveReader& reader, InfoHeader& info);

// Writes into `out` the message QaxCheck prints for a fault verdict, leading blank
// and the two line ends included (" Data CRC Error.  O:AF23  N:D45D\n\n");
// `archive_name` is shown for 11. Returns the length the whole message needs, like snprintf.
int format_fault_message(char* out, std::size_t size, const ArchiveVerdict& verdict, const char* archive_name);

// Formats the message of a fault verdict whole and hands it to `use`: from a fixed
// buffer, or where it does not fit (only the open message, which holds the name, is
// ever longer) from memory of its own, taken without throwing and freed after `use`
// returns or throws. False, with `use` not called, when that memory cannot be had.
bool with_fault_message(const ArchiveVerdict& verdict, const char* archive_name,
                        void (*use)(void* context, const char* message, std::size_t length), void* context);

// The same message without the blank in front and the line ends after it, for a
// program that shows it within a line of its own: "Data CRC Error.  O:AF23  N:D45D".
// Empty for ok. Throws std::bad_alloc when a long name cannot be held.
std::string bare_fault_message(const ArchiveVerdict& verdict, const char* archive_name);
