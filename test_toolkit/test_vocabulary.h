// SPDX-License-Identifier: MIT
#pragma once

#include <cctype>
#include <string>
#include <string_view>

// Texts and names that tests and fuzz targets share, written here once as data.

// The most memory, in bytes, a run of any program over an archive of any size holds
// at once: the program with its libraries and buffers, and the large folio or two of
// the file that the reader holds at a time, about 5 MB in all. A reader that kept
// the pages it has passed would hold its whole mapping window, 32 MiB.
inline constexpr unsigned long long PEAK_MEMORY_BOUND = 8'000'000;

// The lines of QaxInfo's report of typical_info_header() between its first line
// (file, size and creation time) and its last (the CRC), without their line ends.
inline constexpr const char* TYPICAL_REPORT_BODY[] = {
    " Lowtrack in Archive: 00  Hightrack in Archive: 79",
    " Packed Bytes: 512000  UnPacked Bytes: 901120",
    " Serial Number of Creator: 00012345",
    " Machine Used: AMIGA",
    " Machine CPU: 68000",
    " CPU Coprocessor: NONE",
    " CPU Speed (Aprrox.): 7.16 Mhz",
    " Time to Create Archive: 2 mins. 5 secs.",
    " Version Number of Creator: 1.03",
    " Version Needed to Extract: 1.00",
    " Disktype of Archive: AMIGA 1.0 OFS",
    " Compression Mode Used: MEDIUM",
    " General Info: NOZERO OPTIMIZED ",
};

// The two lines QaxInfo prints above its track rows.
inline constexpr const char* LISTING_HEADING = " Track  Plength  Ulength  Cmode   USUM  HCRC  DCRC\n"
                                               " -----  -------  -------  ------  ----  ----  ----\n";

// `description` as a GoogleTest parameter name: every character that is not an
// ASCII letter or digit becomes '_'.
inline std::string test_name(std::string_view description) {
    std::string name;
    for (const char c : description) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}
