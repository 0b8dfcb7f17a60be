// SPDX-License-Identifier: MIT
// The joining and matching of names in scan_platform.h for the ports whose names are
// bytes that '/' separates and that match only byte for byte (POSIX, the browser).
#include "scan_platform.h"

bool same_entry_name(const std::string& a, const std::string& b) { return a == b; }

std::string joined_path(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + '/' + name;
}
