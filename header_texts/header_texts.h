// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The texts the report shows for the information header's serial and versions.

// One such text, terminated.
struct HeaderItemText {
    char text[16];
};

// The creator's serial: the complement of the stored `creator_serial` in eight
// capital hexadecimal digits ("00012345"), or "GENERIC" when the field is 0.
HeaderItemText serial_text(std::uint32_t creator_serial);

// A version stored times 100: "1.03"; each part that is not zero keeps the sign of
// the number divided, so -5 shows as "0.-5".
HeaderItemText version_text(std::int16_t version);
