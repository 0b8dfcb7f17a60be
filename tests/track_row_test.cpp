// SPDX-License-Identifier: MIT
#include "name_tables.h"
#include "track_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <span>
#include <string>

namespace {

// What the C library's printf gives for the format.
template <typename... Values>
std::string printf_text(const char* format, Values... values) {
    // The text must stay under 256 characters: snprintf returns the length of the whole text even
    // when it had to cut it, and that length is what gets copied.
    char text[256];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, static_cast<std::size_t>(length));
}

// The name of `code` as printf shows it: the table's entry or "?" and the code.
std::string printf_name(std::span<const char* const> table, unsigned code) {
    // The first code without a name is the table's size itself, so the comparison must be strict.
    return code < table.size() ? printf_text("%s", table[code]) : printf_text("?%u", code);
}

// The two lengths are unsigned in the header but shown as signed, so 0x8000 gives -32768. HCRC
// comes before DCRC in the row. The temporary name string lives until the call is over, which
// keeps its c_str() valid.
std::string printf_row(const TrackHeader& track) {
    return printf_text(TRACK_ROW_FORMAT, int{track.track_number}, int{static_cast<std::int16_t>(track.Plength)},
                       int{static_cast<std::int16_t>(track.Ulength)},
                       printf_name(COMPRESSION_NAMES, track.Cmode).c_str(), unsigned{track.USUM}, unsigned{track.HCRC},
                       unsigned{track.DCRC});
}

// The buffer starts uninitialised and needs no terminator, because the returned value marks where
// the row ends. A row of the wrong length therefore fails the comparison too.
std::string laid_out_row(const TrackHeader& track) {
    char row[TRACK_ROW_SIZE];
    return std::string(row, lay_out_track_row(track, row));
}

TEST(CodeName, IsWhatPrintfShowsForEveryCodeOfEveryTable) {
    const std::span<const char* const> tables[] = {DISK_TYPE_NAMES, MACHINE_NAMES, CPU_NAMES, COPROCESSOR_NAMES,
                                                   COMPRESSION_NAMES};
    for (const std::span<const char* const> table : tables) {
        // The counter is wider than the codes: a 16-bit one would wrap from 65535 to 0 and the
        // loop would never end.
        for (unsigned code = 0; code <= std::numeric_limits<std::uint16_t>::max(); ++code) {
            ASSERT_EQ(code_name(table, code).text, printf_name(table, code)) << "code " << code;
        }
    }
}

// Each field runs through every value of its type while the others hold the values
// of one of the starting rows, the narrowest and the widest.
TEST(TrackRow, IsWhatItsFormatGivesForEveryValueOfEachField) {
    TrackHeader narrowest{};
    narrowest.track_id = TRACK_ID;
    // Copied after the track id is set, so both starting rows carry it.
    TrackHeader widest = narrowest;
    widest.track_number = std::numeric_limits<std::int16_t>::min();
    widest.Plength = 0x8000;
    widest.Ulength = 0x8000;
    widest.Cmode = std::numeric_limits<std::uint8_t>::max();
    widest.USUM = 0xFFFF;
    widest.DCRC = 0xFFFF;
    widest.HCRC = 0xFFFF;
    for (const TrackHeader& start : {narrowest, widest}) {
        for (unsigned value = 0; value <= std::numeric_limits<std::uint16_t>::max(); ++value) {
            const auto field = static_cast<std::uint16_t>(value);
            // Six copies of the starting row, each with one field changed below, so a mismatch
            // comes from that field alone.
            TrackHeader varied[] = {start, start, start, start, start, start};
            // Values from 0x8000 up become negative track numbers, which covers the whole signed
            // range.
            varied[0].track_number = static_cast<std::int16_t>(field);
            varied[1].Plength = field;
            varied[2].Ulength = field;
            varied[3].USUM = field;
            varied[4].HCRC = field;
            varied[5].DCRC = field;
            for (const TrackHeader& track : varied) {
                ASSERT_EQ(laid_out_row(track), printf_row(track)) << "value " << value;
            }
        }
        // Cmode has only 8 bits, so it gets its own loop of 256 values.
        for (unsigned code = 0; code <= std::numeric_limits<std::uint8_t>::max(); ++code) {
            TrackHeader track = start;
            track.Cmode = static_cast<std::uint8_t>(code);
            ASSERT_EQ(laid_out_row(track), printf_row(track)) << "Cmode " << code;
        }
    }
}

}  // namespace
