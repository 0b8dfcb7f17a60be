// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

// Lists the track records from the position of `stream` (the first track record)
// up to the end of the file or the first header without the track identifier,
// passing over each track's packed data without reading it. Closes the stream and
// ends the process with status 0.
[[noreturn]] void list_tracks(std::FILE* stream);
