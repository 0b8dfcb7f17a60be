// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "exit_status.h"

// How result lines and the summary are written.
enum class OutputForm {
    text,  // "STATUS<tab>PATH<tab>MESSAGE" lines, and a sentence as the summary
    json,  // JSON Lines: one object per archive, and one for the summary
};

// An archive's verdict as the scan lists it.
struct ScanVerdict {
    ExitStatus status;
    std::string message;   // QaxCheck's fault message without its leading blank and line ends; empty for OK
    std::uint64_t tracks;  // track records that passed every test
    std::uint64_t bytes;   // bytes of the file read before the verdict
};

// Appends `bytes` so that every byte can be told back and nothing breaks the line:
// a backslash as "\\" (where it is no folder separator, which no name holds), tab, line feed and carriage return as "\t", "\n", "\r",
// other control bytes and every byte that is not part of valid UTF-8 as "\xHH";
// everything else, valid UTF-8 included, as it is.
void append_escaped_text(std::string& out, std::string_view bytes);

// Appends `bytes` as a JSON string, quotes included: the JSON escapes for quote,
// backslash and control bytes, valid UTF-8 as it is, and every byte HH that is not
// part of valid UTF-8 as "\udcHH" (a lone low surrogate, which no UTF-8 text holds).
void append_json_string(std::string& out, std::string_view bytes);

// Appends the result line of `system_path` (in the system's encoding) with
// `verdict` in `form`, line end included, path and message in UTF-8 where the
// system's encoding is another: in text "STATUS<tab>PATH<tab>MESSAGE" (the tab and
// message only for a fault), in JSON one object with the path, status, message,
// tracks and bytes.
void append_result_line(std::string& out, const std::string& system_path, const ScanVerdict& verdict,
                        OutputForm form);

// Counts of a whole scan.
struct ScanTotals {
    std::uint64_t checked = 0;
    std::uint64_t bytes = 0;
    std::array<std::uint64_t, 256> by_status{};  // archives with each status, OK included
};

// Appends the summary line of `totals` after `seconds`, line end included: in text
// "QaxScan: N archives checked, N OK, N damaged (status S: N, ...), N bytes read in S s",
// in JSON one object with the same counts.
void append_summary_line(std::string& out, const ScanTotals& totals, double seconds, OutputForm form);
