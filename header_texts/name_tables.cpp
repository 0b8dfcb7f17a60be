// SPDX-License-Identifier: MIT
#include "name_tables.h"

#include <cstdio>
#include <cstring>

CodeName code_name(std::span<const char* const> table, unsigned code) {
    CodeName name{};
    if (code < table.size()) {
        // A copy, not a format: the track listing names a code in every row.
        std::strncpy(name.text, table[code], sizeof name.text - 1);
    } else {
        std::snprintf(name.text, sizeof name.text, "?%u", code);
    }
    return name;
}
