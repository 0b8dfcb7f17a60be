// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog_reader.h"
#include "result_columns.h"
#include "result_lines.h"
#include "scan_platform.h"

// What changed in a collection since an earlier catalogue of it: the archives that
// are new, missing, moved, damaged or mended since, or hold another disk or another
// fault. Nothing here touches a file or a thread.

// The mark of the information header of the archive `verdict` is of, where it was read whole.
HeaderMark header_mark(const ScanVerdict& verdict);

// Compares the archives of a scan, `current`, with `earlier`, a catalogue sorted as
// read_catalog sorts it, and hands `write` the change rows in `form` a batch at a time,
// one per archive whose state changed, sorted by path (compare_catalog_paths); with
// `damaged_only` only the missing, those whose verdict now is not OK and the places
// not searched then. An archive gone from its path pairs with one found at a path the
// catalogue does not hold when both have the same disk key and size, several such in
// path order; an archive without a disk key never pairs. The names of one file, as
// `file_at` gives the file of the scan's archive at a place (unknown where the scan
// does not know it), are one archive: a file still at a path the catalogue holds has
// not moved, and of the new paths of one file only the first pairs. A place not searched now or
// then is a line of its own, and the archives that one side has inside it and the
// other has not are neither new nor missing but not compared. An archive at one path
// in both that one side could not check for lack of resources is not compared either:
// its line tells which side. A line for what is no archive (not_an_archive), then or
// now, is left out: an archive at its path on the other side is missing or new as if
// the line were not there. An archive of the catalogue in none of `places_searched`, the
// paths the scan was given (a folder holds every path below it), was not looked for:
// it moved only where `nothing_at` its path (as a text line shows it) says that nothing
// is there now, and else is not missing but not compared. Sorts `current`. Stops once
// `write` returns false.
ChangeCounts compare_with_catalog(const CatalogRecords& earlier, CatalogRecords& current,
                                  const std::vector<std::string>& places_searched,
                                  const std::function<bool(std::string_view path)>& nothing_at,
                                  const std::function<FileIdentity(std::uint32_t place)>& file_at, OutputForm form,
                                  bool damaged_only, const std::function<bool(std::string_view rows)>& write);

// Reads the catalogue `catalog_text` (read_catalog) and compares `current`, whose
// files are not known and where nothing outside `places_searched` is looked at, so
// that no archive of the catalogue outside them moved, with it (compare_with_catalog),
// appending the change rows to `rows`. False, with `error` naming the line, where the
// text is no catalogue.
bool changes_since_catalog(std::string_view catalog_text, CatalogRecords& current,
                           const std::vector<std::string>& places_searched, OutputForm form, bool damaged_only,
                           std::string& rows, ChangeCounts& counts, std::string& error);
