// SPDX-License-Identifier: MIT
#include "name_tables.h"

#include <cstdio>

// Formats a code's table name, or its number, into a fixed buffer returned by value.
CodeName code_name(std::span<const char* const> table, unsigned code) {
    CodeName name{};
    if (code < table.size()) {
        std::snprintf(name.text, sizeof name.text, "%s", table[code]);
    } else {
        // Code 6 in a six-name table gives "?6".
        std::snprintf(name.text, sizeof name.text, "?%u", code);
    }
    return name;
}
