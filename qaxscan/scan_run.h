// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "archive_reader.h"
#include "archive_search.h"
#include "result_lines.h"
#include "scan_options.h"

// Checks the archive of `item` as QaxCheck does, read into `buffer` (never mapped),
// or gives the item's problem with status 11 without opening anything.
ScanVerdict check_scan_item(const ScanItem& item, ArchiveReader& buffer);

// How a scan ended.
struct ScanOutcome {
    ScanTotals totals;
    std::string output_error;  // empty, or why standard output could not be written
};

// Checks every item with `options.jobs` threads (at least 1) (each with a read buffer of its own),
// writing each result line to standard output as soon as every line before it in
// `items` is written, so that at most a fixed number of results per thread wait.
// Draws the progress bar on standard error when `show_progress`. Stops handing out
// archives once standard output fails.
ScanOutcome run_scan(const std::vector<ScanItem>& items, const ScanOptions& options, bool show_progress);
