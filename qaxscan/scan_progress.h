// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The progress bar on a terminal: archives done of all, bytes read, the rate and the
// time left at that rate, for example
// "[#######.............]  35%  1750/5000 archives  1.6 GB  412 MB/s  0:08 left",
// cut to fit in `columns` less one, so that the terminal never wraps it.
std::string progress_text(std::uint64_t done, std::uint64_t total, std::uint64_t bytes, double seconds, int columns);

// The bar as drawn on standard error: each drawing overwrites the one before.
struct ProgressBar {
    std::size_t drawn_length = 0;  // characters on the line now; 0 when nothing is shown
};

// Draws `text` over what `bar` shows.
void draw_progress(ProgressBar& bar, const std::string& text);

// Wipes out what `bar` shows, leaving the cursor at the start of an empty line.
void wipe_progress(ProgressBar& bar);
