// SPDX-License-Identifier: MIT
// Paths and texts where the system writes them in UTF-8 and only '/' separates
// folders (POSIX, the browser).
#include "scan_platform_texts.h"

bool backslash_separates_folders() { return false; }

bool system_texts_are_utf8() { return true; }

std::string text_in_utf8(const std::string& text) { return text; }
