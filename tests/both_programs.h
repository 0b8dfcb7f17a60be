// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>

// One of the two programs as the end-to-end tests run it.
struct Program {
    std::string name;
    std::string path;
    int usage_status;  // the number of characters of its usage text
};

// Both programs, for tests that hold for each of them.
inline const Program BOTH_PROGRAMS[] = {
    {"QaxInfo", QAXINFO_PATH, 27},
    {"QaxCheck", QAXCHECK_PATH, 28},
};

inline void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }
