// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "archive_reader.h"
#include "archive_search.h"
#include "catalog_reader.h"
#include "result_lines.h"
#include "scan_options.h"

// Checks the archive of `item` as QaxCheck does, as a scan's only thread would: read
// into `reader`'s buffer, or from 64 MiB on through a mapping where the platform
// maps files; or gives the item's problem without opening anything. The file is opened without
// waiting (by its name in its folder, so that a path of any length opens) and read
// only when it is a regular file: anything else gets the problem a
// directory walk gives it. When descriptors or memory ran out, the verdict is
// STATUS_NOT_CHECKED with the reason: worth trying again once they are freed.
// Throws std::bad_alloc when the message cannot be held.
// With `list_tracks`, also takes the catalogue's items where the information header
// is intact, and the trustworthy track records with their disk key where there are any.
ScanVerdict check_scan_item(const ScanItem& item, ArchiveReader& reader, bool list_tracks);

// How a scan ended.
struct ScanOutcome {
    ScanTotals totals;
    std::string output_error;  // empty, or why standard output could not be written
    std::string trouble;       // empty, or why the scan could not go on (then some archives were not listed)
    bool resources_lacked;     // some line has STATUS_NOT_CHECKED
};

// Checks every item with up to `options.jobs` threads, this one among them (each
// with a read buffer of its own; fewer where no more threads or buffers can be
// had), writing the result lines to standard output in the order of `items` as
// soon as every line before is written: each batch of lines ready goes out before
// a thread waits, and at most a fixed number of results per thread wait. Draws the
// progress bar on standard error when `show_progress`. In CSV the header row comes
// first; with `options.duplicates` the result lines give way to the groups of
// archives of the same disk, and with `options.compare_with` to the changes since
// the catalogue `earlier`, each written once every archive is checked. Stops handing out archives
// once standard output fails or a stop signal came (catch_stop_signals); after a
// signal the lines of the archives under way are written, the bar is wiped and the
// process ends by the signal.
ScanOutcome run_scan(const std::vector<ScanItem>& items, const ScanOptions& options, bool show_progress,
                     const CatalogRecords* earlier = nullptr);
