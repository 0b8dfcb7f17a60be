// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

// Walks every track record from the stream's position to the end of the file,
// testing each track's identifier, header CRC, packed data length and data CRC.
// Ends the process: the OK line and status 0, or the first fault's message and status.
[[noreturn]] void verify_tracks(std::FILE* stream, const std::string& archive_name);
