// SPDX-License-Identifier: MIT
#include "scan_progress.h"

#include <cstdio>

namespace {

// Builds a progress line as plain text and keeps it on one row of standard error by returning to
// the row's start before each drawing. The text depends only on its arguments; the state between
// calls is the drawn length in the caller's bar, which drawing raises and wiping sets back to 0.
constexpr int BAR_CELLS = 20;

// `count` bytes with two or three significant figures: "812 B", "1.6 GB", "45 MB".
std::string byte_count(double count) {
    const char* units[] = {"B", "kB", "MB", "GB", "TB", "PB"};
    std::size_t unit = 0;
    // 1,600,000,000 is divided three times and gives "1.6 GB"; past the last unit the number just
    // grows.
    while (count >= 1000 && unit + 1 < sizeof units / sizeof units[0]) {
        count /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, count < 10 && unit > 0 ? "%.1f %s" : "%.0f %s", count, units[unit]);
    return text;
}

}  // namespace

std::string progress_text(std::uint64_t done, std::uint64_t total, std::uint64_t bytes, double seconds, int columns) {
    // Needs `done` <= `total`, or the count of dots below would go negative. Rounds down: 1750 of
    // 5000 fills 7 cells.
    const int filled = total == 0 ? BAR_CELLS : static_cast<int>(done * BAR_CELLS / total);
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(BAR_CELLS - filled), '.');
    text += ']';
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " %3d%%  %llu/%llu archives  ",
                  total == 0 ? 100 : static_cast<int>(done * 100 / total), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
    text += numbers;
    text += byte_count(static_cast<double>(bytes));
    if (seconds > 0 && done > 0) {
        text += "  ";
        text += byte_count(static_cast<double>(bytes) / seconds);
        text += "/s";
        // 4 seconds for 1750 of 5000 leave 4 * 3250 / 1750, cut to 7: "0:07 left".
        const auto left = static_cast<unsigned long long>(seconds * static_cast<double>(total - done) /
                                                          static_cast<double>(done));
        std::snprintf(numbers, sizeof numbers, "  %llu:%02llu left", left / 60, left % 60);
        text += numbers;
    }
    // A width of 0 or 1 leaves the text uncut.
    if (columns > 1 && text.size() >= static_cast<std::size_t>(columns)) {
        text.resize(static_cast<std::size_t>(columns - 1));
    }
    return text;
}

void draw_progress(ProgressBar& bar, const std::string& text) {
    std::string line(1, '\r');
    line += text;
    // Spaces cover the tail of a longer earlier text.
    if (text.size() < bar.drawn_length) {
        line.append(bar.drawn_length - text.size(), ' ');
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Keeps the longest length since the last wipe, since the padding also takes up cells.
    bar.drawn_length = text.size() > bar.drawn_length ? text.size() : bar.drawn_length;
}

void wipe_progress(ProgressBar& bar) {
    if (bar.drawn_length == 0) {
        return;
    }
    std::string line(1, '\r');
    line.append(bar.drawn_length, ' ');
    line += '\r';
    std::fwrite(line.data(), 1, line.size(), stderr);
    bar.drawn_length = 0;
}
