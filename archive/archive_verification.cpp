// SPDX-License-Identifier: MIT
#include "archive_verification.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "archive_layout.h"
#include "crc16.h"

namespace {

// Every fault message stands between these, which QaxCheck prints and a line of its own leaves out.
constexpr std::string_view FAULT_MESSAGE_LEAD = " ";
constexpr std::string_view FAULT_MESSAGE_END = "\n\n";

// One check in progress. It lives in verify_archive's frame, apart from the walk
// that a bus error may abandon, so it holds whatever the walk had found by then.
struct Check {
    ArchiveReader* reader;
    ArchiveVerdict* verdict;
    TrackPassed on_track_passed;
    void* context;
    ArchiveListing* listing;
    bool verdict_final;  // a fault was found, the walk goes on for the listing alone
};

void give_fault(ArchiveVerdict& verdict, ExitStatus status, std::uint16_t found, std::uint16_t computed) {
    verdict.status = status;
    verdict.found = found;
    verdict.computed = computed;
}

void note_listed(const Check& check) {
    if (check.listing != nullptr) {
        ++check.listing->tracks_listed;
    }
}

// The record of `track`, whose raw bytes are at `raw`, is trustworthy.
void note_trusted(const Check& check, const unsigned char* raw, const TrackHeader& track) {
    if (check.listing != nullptr) {
        ArchiveListing& listing = *check.listing;
        const std::uint64_t trusted = listing.tracks_trusted++;
        if (trusted < listing.summary_room) {
            put_track_summary(listing.summaries + trusted * TRACK_SUMMARY_BYTES, raw);
        } else {
            listing.on_trusted_track(listing.context, track);
        }
    }
}

// After a fault, with `skip` bytes of its track record left: the verdict stands as
// it would at the end of the walk, and the listing goes on to the end. While
// `trusting`, the records whose header CRC is right are trustworthy, up to the first
// header fault or cut.
void list_past_fault(Check& check, std::size_t skip, bool trusting) {
    if (check.listing == nullptr) {
        return;
    }
    ArchiveReader& reader = *check.reader;
    if (file_shrank(reader)) {
        give_fault(*check.verdict, ExitStatus::short_read, 0, 0);
    }
    check.verdict->bytes = reader.position();
    check.verdict_final = true;
    skip_bytes(reader, skip);
    const unsigned char* raw = nullptr;
    while (take_bytes(reader, TRACK_HEADER_SIZE, raw) == TRACK_HEADER_SIZE) {
        const TrackHeader track = decode_track_header(raw);
        if (track.track_id != TRACK_ID) {
            return;
        }
        note_listed(check);
        trusting = trusting && crc16(raw, TRACK_HEADER_CRC_SPAN) == track.HCRC;
        if (trusting) {
            note_trusted(check, raw, track);
        }
        trusting = skip_bytes(reader, track.Plength) == track.Plength && track.Plength != 0 && trusting;
    }
}

// The information header and every track record, as far as the first fault. Holds
// no resource of its own: a bus error may leave it at any point.
void walk_archive(void* check_in_progress) {
    Check& check = *static_cast<Check*>(check_in_progress);
    ArchiveReader& reader = *check.reader;
    ArchiveVerdict& verdict = *check.verdict;
    InfoHeader info{};
    verdict = check_information_header(reader, info);
    if (verdict.status == ExitStatus::info_header_crc_error) {
        list_past_fault(check, 0, true);
    }
    if (verdict.status != ExitStatus::ok) {
        return;
    }
    if (check.listing != nullptr) {
        check.listing->header_intact = true;
        check.listing->info = info;
    }
    const unsigned char* raw = nullptr;
    for (;;) {
        if (take_bytes(reader, TRACK_HEADER_SIZE, raw) != TRACK_HEADER_SIZE) {
            // The end of the file (with or without a partial header) ends the walk;
            // a failing read must never pass for it.
            if (reader.read_failed()) {
                give_fault(verdict, ExitStatus::short_read, 0, 0);
            }
            return;
        }
        const TrackHeader track = decode_track_header(raw);
        if (track.track_id != TRACK_ID) {
            give_fault(verdict, ExitStatus::track_id_error, track.track_id, 0);
            return;
        }
        note_listed(check);
        const std::uint16_t header_crc = crc16(raw, TRACK_HEADER_CRC_SPAN);
        if (header_crc != track.HCRC) {
            give_fault(verdict, ExitStatus::track_header_crc_error, track.HCRC, header_crc);
            list_past_fault(check, track.Plength, false);
            return;
        }
        note_trusted(check, raw, track);
        // Every whole track record carries packed data, so one with none counts as cut short.
        if (track.Plength == 0 || take_bytes(reader, track.Plength, raw) != track.Plength) {
            give_fault(verdict, ExitStatus::short_read, 0, 0);
            list_past_fault(check, 0, false);
            return;
        }
        const std::uint16_t data_crc = crc16(raw, track.Plength);
        if (data_crc != track.DCRC) {
            give_fault(verdict, ExitStatus::data_crc_error, track.DCRC, data_crc);
            list_past_fault(check, 0, true);
            return;
        }
        ++verdict.tracks;
        if (check.on_track_passed != nullptr) {
            check.on_track_passed(check.context, track.track_number);
        }
    }
}

}  // namespace

ArchiveVerdict check_information_header(ArchiveReader& reader, InfoHeader& info) {
    ArchiveVerdict verdict{ExitStatus::ok, 0, 0, 0, 0};
    const unsigned char* raw = nullptr;
    // A header cut short by the end of the file is no header: zero-filling it would
    // let a file holding only the magic pass as an empty archive.
    if (!find_magic(reader) || take_bytes(reader, INFO_HEADER_SIZE, raw) != INFO_HEADER_SIZE) {
        give_fault(verdict, ExitStatus::info_header_not_found, 0, 0);
        return verdict;
    }
    info = decode_info_header(raw);
    const std::uint16_t computed = crc16(raw, INFO_HEADER_CRC_SPAN);
    if (computed != info.info_crc) {
        give_fault(verdict, ExitStatus::info_header_crc_error, info.info_crc, computed);
    }
    return verdict;
}

ArchiveVerdict verify_archive(const char* path, ArchiveReader& reader, TrackPassed on_track_passed, void* context,
                              ArchiveListing* listing) {
    if (!open_archive_file(path, TrackReading::whole_records, reader)) {
        return ArchiveVerdict{ExitStatus::cannot_open_archive, 0, 0, 0, 0};
    }
    return verify_open_archive(reader, on_track_passed, context, listing);
}

ArchiveVerdict verify_open_archive(ArchiveReader& reader, TrackPassed on_track_passed, void* context,
                                   ArchiveListing* listing) {
    ArchiveVerdict verdict{ExitStatus::ok, 0, 0, 0, 0};
    if (listing != nullptr) {
        listing->file_size = reader.size_at_open();
    }
    Check check{&reader, &verdict, on_track_passed, context, listing, false};
    const bool walked = run_walk(reader, walk_archive, &check);
    // Bytes that were gone by the time they were read (a bus error in the mapping,
    // zeros where the last page passes the new end, or an end met early) leave the
    // archive unverified, whatever the walk made of them.
    if (!check.verdict_final) {
        if (!walked || file_shrank(reader)) {
            give_fault(verdict, ExitStatus::short_read, 0, 0);
        }
        verdict.bytes = reader.position();
    }
    close_archive_file(reader);
    return verdict;
}

int format_fault_message(char* out, std::size_t size, const ArchiveVerdict& verdict, const char* archive_name) {
    const unsigned found = verdict.found;
    const unsigned computed = verdict.computed;
    switch (verdict.status) {
    case ExitStatus::cannot_open_archive:
        return std::snprintf(out, size, " Can't open input file %s .\n\n", archive_name);
    case ExitStatus::info_header_not_found:
        return std::snprintf(out, size, " Can't find Info Header. Invalid QAX Archive.\n\n");
    case ExitStatus::info_header_crc_error:
        return std::snprintf(out, size, " Info Header CRC Error.  O:%04X  N:%04X.\n\n", found, computed);
    case ExitStatus::track_id_error:
        return std::snprintf(out, size, " Header Identification Error.  ID:%04X.\n\n", found);
    case ExitStatus::track_header_crc_error:
        return std::snprintf(out, size, " Header CRC Error.  O:%04X  N:%04X.\n\n", found, computed);
    case ExitStatus::short_read:
        return std::snprintf(out, size, " File IO error. Short Read\n\n");
    case ExitStatus::data_crc_error:
        // No full stop after N, unlike the two header messages: kept byte for byte
        // because scripts compare the output.
        return std::snprintf(out, size, " Data CRC Error.  O:%04X  N:%04X\n\n", found, computed);
    case ExitStatus::ok:
    case ExitStatus::output_failed:
        break;
    }
    return std::snprintf(out, size, "%s", "");
}

bool with_fault_message(const ArchiveVerdict& verdict, const char* archive_name,
                        void (*use)(void* context, const char* message, std::size_t length), void* context) {
    char fixed[128];
    const int needed = format_fault_message(fixed, sizeof fixed, verdict, archive_name);
    if (needed < 0) {
        return false;
    }
    const auto length = static_cast<std::size_t>(needed);
    if (length < sizeof fixed) {
        use(context, fixed, length);
        return true;
    }
    const std::unique_ptr<char, void (*)(void*)> block(static_cast<char*>(std::malloc(length + 1)), std::free);
    if (block == nullptr) {
        return false;
    }
    format_fault_message(block.get(), length + 1, verdict, archive_name);
    use(context, block.get(), length);
    return true;
}

std::string bare_fault_message(const ArchiveVerdict& verdict, const char* archive_name) {
    if (verdict.status == ExitStatus::ok) {
        return {};
    }
    std::string bare;
    const auto keep_bare = [](void* out, const char* message, std::size_t length) {
        if (length > 0) {
            static_cast<std::string*>(out)->assign(message + FAULT_MESSAGE_LEAD.size(),
                                                   length - FAULT_MESSAGE_LEAD.size() - FAULT_MESSAGE_END.size());
        }
    };
    if (!with_fault_message(verdict, archive_name, keep_bare, &bare)) {
        throw std::bad_alloc();
    }
    return bare;
}
