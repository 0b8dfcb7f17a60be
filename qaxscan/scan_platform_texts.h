// SPDX-License-Identifier: MIT
#pragma once

// How the system writes paths, as QaxScan's lines show them (every text is UTF-8
// on every system): apart from the rest of scan_platform.h, since the catalogue's
// code (qaxscan_catalog) needs it too. A port is one source file that defines every function below
// (scan_platform_texts_utf8.cpp for POSIX and the browser,
// scan_platform_texts_windows.cpp), picked by qaxscan/CMakeLists.txt.

// True where the backslash separates the folders of a path (Windows), so that no
// name holds one and a path shows it as it is.
bool backslash_separates_folders();
