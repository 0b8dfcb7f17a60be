// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "archive_layout.h"

// Prints QaxInfo's report of the information header `info` of the archive named
// `archive_name`, one item a line, with the file's size on disk and the creation
// time in the local zone; ends with the empty line before the track listing.
void print_information_report(const std::string& archive_name, const InfoHeader& info);
