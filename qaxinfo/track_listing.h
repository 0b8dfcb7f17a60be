// SPDX-License-Identifier: MIT
#pragma once

#include "archive_reader.h"

// Lists the track records from the reader's position (the first track record) up to
// the end of the file or the first header without the track identifier, passing
// over each track's packed data. A file that shrinks under the listing ends it
// there, as its end would. Closes the archive and ends the process with status 0.
[[noreturn]] void list_tracks(ArchiveReadBuffer& buffer);
