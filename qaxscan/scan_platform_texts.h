// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// How the system writes paths and texts, as QaxScan's lines show them: apart from
// the rest of scan_platform.h, since the catalogue's code (qaxscan_catalog) needs
// them too. A port is one source file that defines every function below
// (scan_platform_texts_utf8.cpp for POSIX and the browser,
// scan_platform_texts_windows.cpp), picked by qaxscan/CMakeLists.txt.

// True where the backslash separates the folders of a path (Windows), so that no
// name holds one and a path shows it as it is.
bool backslash_separates_folders();

// `text` (a path or a message holding one, in the system's encoding) in UTF-8: on
// Windows converted from the system's code page, elsewhere as it is.
std::string text_in_utf8(const std::string& text);

// Whether text_in_utf8 gives every text as it is, so that it need not be called.
bool system_texts_are_utf8();
