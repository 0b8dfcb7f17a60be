// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "archive_layout.h"

// The texts QaxInfo shows for the codes of the information header and of a track's
// Cmode; each table holds exactly the codes that have a name.

// Indexed by `disk_type`.
inline constexpr const char* DISK_TYPE_NAMES[] = {
    "UNKNOWN", "AMIGA 1.0 OFS", "AMIGA 1.0 FFS", "MSDOS", "AMAX", "MAC",
};

// Indexed by `machine_type`.
inline constexpr const char* MACHINE_NAMES[] = {
    "UNKNOWN", "AMIGA", "PC/CLONE", "ATARI ST", "MACINTOSH",
};

// Indexed by `cpu_type`. The codes are fixed by the archives, not by the chips' order:
// 80188 is code 9 and 80186 code 10.
inline constexpr const char* CPU_NAMES[] = {
    "UNKNOWN", "68000", "68010", "68020", "68030",   "68040", "68050", "8086",
    "8088",    "80188", "80186", "80286", "80386SX", "80386", "80486", "80586",
};

// Indexed by `coprocessor_type`.
inline constexpr const char* COPROCESSOR_NAMES[] = {
    "NONE", "68881", "68882", "8087", "80287", "80387SX", "80387",
};

// Indexed by `compression_mode` and by a track's `Cmode`.
inline constexpr const char* COMPRESSION_NAMES[] = {
    "NOCOMP", "SIMPLE", "QUICK", "MEDIUM", "DEEP", "TEST",
};

// The flag bits of `general_info` that have a name, in the order they are shown.
struct FlagName {
    std::uint32_t bit;
    const char* text;
};
inline constexpr FlagName FLAG_NAMES[] = {
    {FLAG_NOZERO, "NOZERO"},
    {FLAG_ENCRYPTED, "ENCRYPTED"},
    {FLAG_OPTIMIZED, "OPTIMIZED"},
    {FLAG_BANNER, "BANNER"},
};

// Holds the longest name ("AMIGA 1.0 OFS") or the longest unnamed code ("?65535"),
// with the terminator.
inline constexpr std::size_t CODE_NAME_SIZE = 16;

// The text shown for one code, terminated.
struct CodeName {
    char text[CODE_NAME_SIZE];
};

// Returns `table[code]`, or "?" and the code in decimal when the table has no such
// row; never reads outside the table. Codes run from 0 to 65535.
CodeName code_name(std::span<const char* const> table, unsigned code);
