// SPDX-License-Identifier: MIT
// Paths on Windows, where the backslash separates folders as well.
#include "scan_platform_texts.h"

bool backslash_separates_folders() { return true; }
