// SPDX-License-Identifier: MIT
#include "expectation.h"

#include <cstdio>
#include <cstdlib>

// Ends the process at the first failed check, so code after a call can rely on its condition.
void expect(bool holds, const char* what, const std::string& detail) {
    if (holds) {
        return;
    }
    if (detail.empty()) {
        std::fprintf(stderr, "*** %s\n", what);
    } else {
        std::fprintf(stderr, "*** %s: %s\n", what, detail.c_str());
    }
    std::abort();
}
