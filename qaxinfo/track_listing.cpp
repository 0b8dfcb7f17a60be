// SPDX-License-Identifier: MIT
#include "track_listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "archive_layout.h"
#include "exit_status.h"
#include "name_tables.h"
#include "platform.h"
#include "program_output.h"

namespace {

// The row is laid out by hand rather than by a printf format: on an archive of
// 200,000 tracks, read from a mapping, parsing the format for every row was a
// sixth of the whole run.

// Each piece of a row is the text `before` it, then the field as printf shows it.

// Copies the terminated `text` to `out`.
char* put(char* out, const char* text) { return std::copy(text, text + std::strlen(text), out); }

// `value` right-aligned in `width` characters, as %*d shows it.
char* put_number(char* out, const char* before, int value, std::ptrdiff_t width) {
    char digits[8];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out = std::fill_n(put(out, before), std::max<std::ptrdiff_t>(width - (end - digits), 0), ' ');
    return std::copy(static_cast<const char*>(digits), end, out);
}

// `text` right-aligned in `width` characters, as %*s shows it.
char* put_text(char* out, const char* before, const char* text, std::ptrdiff_t width) {
    const auto length = static_cast<std::ptrdiff_t>(std::strlen(text));
    out = std::fill_n(put(out, before), std::max<std::ptrdiff_t>(width - length, 0), ' ');
    return std::copy(text, text + length, out);
}

// A 16-bit value as four uppercase hexadecimal digits, as %04X shows it.
char* put_hex(char* out, const char* before, std::uint16_t value) {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    out = put(out, before);
    for (int shift = 12; shift >= 0; shift -= 4) {
        *out++ = DIGITS[(value >> shift) & 0xF];
    }
    return out;
}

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
        // "  %2d     %5d    %5d   %6s  %04X  %04X  %04X\n"
        char row[80];
        char* end = put_number(row, "  ", track.track_number, 2);
        end = put_number(end, "     ", static_cast<std::int16_t>(track.Plength), 5);
        end = put_number(end, "    ", static_cast<std::int16_t>(track.Ulength), 5);
        end = put_text(end, "   ", code_name(COMPRESSION_NAMES, track.Cmode).text, 6);
        end = put_hex(end, "  ", track.USUM);
        end = put_hex(end, "  ", track.HCRC);
        end = put_hex(end, "  ", track.DCRC);
        *end++ = '\n';
        write_output(row, static_cast<std::size_t>(end - row));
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
