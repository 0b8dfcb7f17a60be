// SPDX-License-Identifier: MIT
// Paths where only '/' separates folders (POSIX, the browser).
#include "scan_platform_texts.h"

bool backslash_separates_folders() { return false; }
