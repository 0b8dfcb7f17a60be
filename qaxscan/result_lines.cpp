// SPDX-License-Identifier: MIT
#include "result_lines.h"

#include <charconv>
#include <cstdio>

#include "json_writer.h"
#include "scan_platform_texts.h"

namespace {

// Turns scan verdicts and run totals into text appended to a string the caller owns. Two escapers,
// one for text lines and one for JSON strings, share a single walk over the bytes that keeps valid
// UTF-8 whole and hands the rest to a small callback. A verdict is repacked as a ResultRow and
// passed to append_row, which does the formatting. The totals are first condensed into a few
// counts, from which either a sentence or a JSON object is built, with the group and change parts
// added only when the run grouped or compared archives.
constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence that starts at `bytes[0]`, or 0 when the
// byte starts none: overlong forms, surrogates and values past U+10FFFF are invalid.
std::size_t utf8_sequence_length(std::string_view bytes) {
    // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
    // fail the range tests below.
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    // Reads the first byte without a size test, so `bytes` must not be empty; append_escaped
    // returns before calling when nothing is left.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    // 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and end in the 0 below: they are continuation
    // bytes, leads of overlong two-byte forms, or leads of values that are too large.
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte's range depends on the lead. After E0 it starts at A0, as anything
        // lower would be an overlong form of a value below U+0800; after ED it stops at 9F, as
        // U+D800 and up are surrogates.
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte starts at 90, since lower ones would encode values below
        // U+10000; after F4 it stops at 8F, which ends the range at U+10FFFF.
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test has to come first: it keeps byte(1) and the loop below from reading past the
    // end when a sequence is cut short.
    if (bytes.size() < length || byte(1) < second_low || byte(1) > second_high) {
        return 0;
    }
    for (std::size_t index = 2; index < length; ++index) {
        if (byte(index) < 0x80 || byte(index) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Writes two lower-case digits, high half first: 0x1B gives "1b". append_unescaped_text accepts
// lower-case digits only, so the two must stay in step.
void append_hex_byte(std::string& out, unsigned char byte) {
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0x0F];
}

void append_number(std::string& out, std::uint64_t number) {
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room and its error
    // code needs no test.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Walks `bytes`, appending each valid UTF-8 sequence of two bytes or more as it is
// and handing every other byte to `single` with whether it is valid (ASCII) alone.
// Printable ASCII that neither form escapes, which most paths are made of.
bool passes_unescaped(char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != '"'; }

// Copies runs of plain characters in one go and looks closely only at the byte that ends a run.
// `single` gets true for an ASCII byte that may need an escape, such as a quote or a tab, and
// false for a byte that is not part of valid UTF-8.
template <typename Single>
void append_escaped(std::string& out, std::string_view bytes, Single single) {
    while (!bytes.empty()) {
        std::size_t plain = 0;
        while (plain < bytes.size() && passes_unescaped(bytes[plain])) {
            ++plain;
        }
        out.append(bytes.substr(0, plain));
        bytes.remove_prefix(plain);
        if (bytes.empty()) {
            return;
        }
        const std::size_t length = utf8_sequence_length(bytes);
        if (length > 1) {
            out.append(bytes.substr(0, length));
        } else {
            single(static_cast<unsigned char>(bytes[0]), length == 1);
        }
        // An invalid byte is consumed alone, so the one after it is judged afresh: E2 82 41 gives
        // two invalid bytes and then a plain "A". Each round removes at least one byte, which ends
        // the loop.
        bytes.remove_prefix(length > 1 ? length : 1);
    }
}

}  // namespace

// Keeps tabs and line ends out of the result, so that it can stand as one field of a tab-separated
// line. A valid C3 A9 stays as it is, while a lone E9 becomes the four characters \xe9. Quotes are
// handed to the callback too but pass unchanged through its last branch.
void append_escaped_text(std::string& out, std::string_view bytes) {
    append_escaped(out, bytes, [&](unsigned char byte, bool ascii) {
        // Doubling the backslash is what lets append_unescaped_text tell a real one from the start
        // of an escape. Where it separates folders it falls through to the last branch unchanged,
        // and the reverse function makes the same test.
        if (byte == '\\' && !backslash_separates_folders()) {
            out += "\\\\";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (!ascii || byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            append_hex_byte(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
    });
}

// Reverses append_escaped_text. A backslash that starts no known escape is kept, and the character
// after it is read in the next round as ordinary text.
void append_unescaped_text(std::string& out, std::string_view text) {
    // Where a backslash separates folders, C:\root is a folder, not a carriage
    // return: names hold no control byte there, so every backslash stays.
    if (backslash_separates_folders()) {
        out += text;
        return;
    }
    const auto hex_value = [](char c) {
        // Gives -1 for anything but 0-9 and a-f, upper-case digits included, so \xE9 is left as it
        // stands.
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t index = 0; index < text.size(); ++index) {
        // At the last character the zero stands for "nothing follows"; it matches no escape, so a
        // trailing backslash is kept.
        const char next = index + 1 < text.size() ? text[index + 1] : '\0';
        if (text[index] != '\\') {
            out += text[index];
        } else if (next == '\\' || next == 't' || next == 'n' || next == 'r') {
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            // Skips the character just used. Without this, the second backslash of a pair would be
            // taken as the start of another escape.
            ++index;
        } else if (next == 'x' && index + 3 < text.size() && hex_value(text[index + 2]) >= 0 &&
                   hex_value(text[index + 3]) >= 0) {
            // For \xe9 this is 14 * 16 + 9 = 233, the byte E9. The size test above makes sure that
            // both digits exist.
            out += static_cast<char>(hex_value(text[index + 2]) * 16 + hex_value(text[index + 3]));
            index += 3;
        } else {
            out += '\\';
        }
    }
}

// Adds the surrounding quotes itself, so the caller passes the bare bytes.
void append_json_string(std::string& out, std::string_view bytes) {
    out += '"';
    append_escaped(out, bytes, [&](unsigned char byte, bool ascii) {
        if (!ascii) {
            out += "\\udc";
            append_hex_byte(out, byte);
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20) {
            out += "\\u00";
            append_hex_byte(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
    });
    out += '"';
}

namespace {

// `text` is the wording in the summary sentence, `key` the member name in the JSON summary.
struct UnreadableName {
    const char* text;
    const char* key;
};

// Indexed by Unreadable.
constexpr UnreadableName UNREADABLE_NAMES[UNREADABLE_KINDS] = {
    {"cannot be opened", "cannot_open"},
    {"not a regular file", "not_regular_file"},
    {"link to a directory", "link_to_directory"},
    {"directory loop", "directory_loop"},
    {"directory unreadable", "unreadable_directory"},
    {"directory partly read", "partly_read_directory"},
};

// What a keeper acts on differently: an archive with a fault of its own (13 and up),
// a file that is no archive (12), and what could not be read at all (11).
struct SummaryCounts {
    std::uint64_t ok;
    std::uint64_t not_archives;
    std::uint64_t unreadable;
    std::uint64_t not_checked;  // for lack of resources: nothing said of the archive
    std::uint64_t damaged;
};

// Works by exclusion: a status not named here counts as damage, so a new status that is not a
// fault of the archive has to be added to the list.
bool is_damage(std::size_t status) {
    return status != static_cast<std::size_t>(ExitStatus::ok) &&
           status != static_cast<std::size_t>(ExitStatus::cannot_open_archive) &&
           status != static_cast<std::size_t>(ExitStatus::info_header_not_found) &&
           status != static_cast<std::size_t>(STATUS_NOT_CHECKED);
}

SummaryCounts summary_counts(const ScanTotals& totals) {
    const auto count = [&](ExitStatus status) { return totals.by_status[static_cast<std::size_t>(status)]; };
    // Filled by position, so this order must match the fields of SummaryCounts. `damaged` starts
    // at 0 and is summed below.
    SummaryCounts counts{count(ExitStatus::ok), count(ExitStatus::info_header_not_found),
                         count(ExitStatus::cannot_open_archive), count(STATUS_NOT_CHECKED), 0};
    for (std::size_t status = 0; status < totals.by_status.size(); ++status) {
        counts.damaged += is_damage(status) ? totals.by_status[status] : 0;
    }
    return counts;
}

}  // namespace

// The cast selects the overload for numbers above; without it this function would call itself
// without end.
bool is_damage(ExitStatus status) { return is_damage(static_cast<std::size_t>(status)); }

namespace {

// Only exactly 1 takes the singular, so 0 reads as "0 archives checked".
void append_count(std::string& out, std::uint64_t count, const char* one, const char* many) {
    append_number(out, count);
    out += count == 1 ? one : many;
}

void append_text_summary(std::string& out, const ScanTotals& totals, const char* seconds) {
    const SummaryCounts counts = summary_counts(totals);
    out += "QaxScan: ";
    append_count(out, totals.checked, " archive checked, ", " archives checked, ");
    append_number(out, counts.ok);
    out += " OK, ";
    append_number(out, counts.damaged);
    out += " damaged";
    // The first status listed brings the opening bracket, and each later one a comma: " (status
    // 13: 2, status 15: 1)".
    const char* separator = " (";
    for (std::size_t status = 1; status < totals.by_status.size(); ++status) {
        if (is_damage(status) && totals.by_status[status] != 0) {
            out += separator;
            out += "status ";
            append_number(out, status);
            out += ": ";
            append_number(out, totals.by_status[status]);
            separator = ", ";
        }
    }
    // The loop above lists the same statuses that were summed into `damaged`, so the bracket is
    // closed just when one was opened.
    if (counts.damaged != 0) {
        out += ')';
    }
    if (counts.not_archives != 0) {
        out += ", ";
        append_count(out, counts.not_archives, " not an archive", " not archives");
    }
    if (counts.unreadable != 0) {
        out += ", ";
        append_number(out, counts.unreadable);
        out += " could not be read";
        // Set again because the damage list may have left it as a comma.
        separator = " (";
        for (std::size_t kind = 0; kind < UNREADABLE_KINDS; ++kind) {
            if (totals.unreadable[kind] != 0) {
                out += separator;
                append_number(out, totals.unreadable[kind]);
                out += ' ';
                out += UNREADABLE_NAMES[kind].text;
                separator = ", ";
            }
        }
        // This bracket depends on the count by status, the opening one on the counts by kind. The
        // two totals must therefore agree: an archive counted as cannot_open_archive needs its
        // kind counted too.
        out += ')';
    }
    if (counts.not_checked != 0) {
        out += ", ";
        append_number(out, counts.not_checked);
        out += " not checked for lack of resources";
    }
    if (totals.grouped) {
        out += ", ";
        append_group_counts(out, totals);
    }
    if (totals.compared) {
        out += ", changes since the catalogue: ";
        append_change_counts(out, totals.changes);
    }
    out += ", ";
    append_number(out, totals.bytes);
    out += " bytes read in ";
    out += seconds;
    out += " s\n";
}

// The lines of a comparison that tell no archive's change, each kind counted, in the
// order the summary gives them (where it counts any).
struct LinesCounted {
    Change change;
    std::uint64_t count;
};

// These four counts lie outside `changed`, whose index ends before their Change values. Pairing
// each with its value lets both summaries write them with one loop and change_word.
std::array<LinesCounted, 4> lines_without_change(const ChangeCounts& counts) {
    return {LinesCounted{Change::not_checked, counts.archives_not_checked},
            LinesCounted{Change::not_checked_then, counts.archives_not_checked_then},
            LinesCounted{Change::not_searched, counts.places_not_searched},
            LinesCounted{Change::not_searched_then, counts.places_not_searched_then}};
}

void append_json_summary(std::string& out, const ScanTotals& totals, const char* seconds) {
    const SummaryCounts counts = summary_counts(totals);
    JsonList summary = open_json_object(out);
    add_json_number(summary, "checked", totals.checked);
    add_json_number(summary, "ok", counts.ok);
    add_json_number(summary, "damaged", counts.damaged);
    JsonList by_status = open_json_member_object(summary, "by_status");
    for (std::size_t status = 1; status < totals.by_status.size(); ++status) {
        if (totals.by_status[status] != 0) {
            add_json_number(by_status, std::to_string(status), totals.by_status[status]);
        }
    }
    // A nested object has to be closed before the next member of `summary` is added, as everything
    // goes to the same string in the order of the calls.
    close_json(by_status);
    add_json_number(summary, "not_archives", counts.not_archives);
    add_json_number(summary, "unreadable", counts.unreadable);
    JsonList by_kind = open_json_member_object(summary, "unreadable_by_kind");
    for (std::size_t kind = 0; kind < UNREADABLE_KINDS; ++kind) {
        if (totals.unreadable[kind] != 0) {
            add_json_number(by_kind, UNREADABLE_NAMES[kind].key, totals.unreadable[kind]);
        }
    }
    close_json(by_kind);
    add_json_number(summary, "not_checked", counts.not_checked);
    if (totals.grouped) {
        add_json_number(summary, "duplicate_groups", totals.duplicate_groups);
        add_json_number(summary, "damaged_with_intact_twin", totals.damaged_with_intact_twin);
        add_json_number(summary, "damaged_with_candidates", totals.damaged_with_candidates);
        add_json_number(summary, "damaged_without_twin", totals.damaged_without_twin);
        add_json_number(summary, "damaged_without_evidence", totals.damaged_without_evidence);
    }
    if (totals.compared) {
        JsonList changes = open_json_member_object(summary, "changes");
        // The index is cast straight to Change, so the kinds of change must remain the first
        // CHANGE_KINDS values of that enum. Zero counts are written here, unlike those of the
        // lines further down.
        for (std::size_t change = 0; change < CHANGE_KINDS; ++change) {
            add_json_number(changes, change_word(static_cast<Change>(change)), totals.changes.changed[change]);
        }
        add_json_number(changes, "unchanged", totals.changes.unchanged);
        for (const LinesCounted& lines : lines_without_change(totals.changes)) {
            if (lines.count != 0) {
                add_json_number(changes, change_word(lines.change), lines.count);
            }
        }
        // Written even as 0 when some place was not searched, then or now, so that a reader sees
        // that nothing was left out of the comparison on that account.
        if (totals.changes.places_not_searched != 0 || totals.changes.places_not_searched_then != 0 ||
            totals.changes.not_compared != 0) {
            add_json_number(changes, "not-compared", totals.changes.not_compared);
        }
        close_json(changes);
    }
    add_json_number(summary, "bytes", totals.bytes);
    add_json_name(summary, "seconds");
    // Goes in without quotes, directly after the member's name, and so reads as a JSON number.
    out += seconds;
    close_json(summary);
    out += '\n';
}

}  // namespace

// The pieces carry their own commas except the last, so the caller writes the separator before and
// after the whole.
void append_group_counts(std::string& out, const ScanTotals& totals) {
    append_count(out, totals.duplicate_groups, " group of archives of one disk, ", " groups of archives of one disk, ");
    append_count(out, totals.damaged_with_intact_twin, " damaged archive has an intact twin, ",
                 " damaged archives have an intact twin, ");
    append_count(out, totals.damaged_with_candidates, " has candidates, ", " have candidates, ");
    append_count(out, totals.damaged_without_twin, " has no twin found, ", " have no twin found, ");
    append_count(out, totals.damaged_without_evidence, " has no evidence", " have no evidence");
}

ArchiveEvidence evidence_of(const ScanVerdict& verdict) {
    // Whether there is a key is not handed on as such: without one the number of trusted tracks is
    // given as 0, while `key` is passed as it stands.
    return ArchiveEvidence{verdict.status, verdict.found,  verdict.computed, verdict.keyed ? verdict.tracks_trusted : 0,
                           verdict.key,    verdict.records};
}

void append_result_line(std::string& out, const std::string& path, const ScanVerdict& verdict, RowKind kind,
                        OutputForm form, const GroupLineTexts& group_texts) {
    // Filled by position, and several neighbours are string views, so two swapped values would
    // still compile. The row only points into `path`, `verdict` and `group_texts` and must not
    // outlive this call. A null pointer tells append_row that there are no items or no key.
    const ResultRow row{path,
                        verdict.status,
                        verdict.message,
                        verdict.tracks,
                        verdict.bytes,
                        verdict.listed ? &verdict.items : nullptr,
                        verdict.keyed ? &verdict.key : nullptr,
                        verdict.system_reason,
                        group_texts.answer,
                        group_texts.evidence,
                        group_texts.same_file_path,
                        group_texts.group};
    append_row(out, row, kind, form);
}

void append_change_counts(std::string& out, const ChangeCounts& counts) {
    for (std::size_t change = 0; change < CHANGE_KINDS; ++change) {
        append_number(out, counts.changed[change]);
        out += ' ';
        out += change_word(static_cast<Change>(change));
        out += ", ";
    }
    append_number(out, counts.unchanged);
    out += " unchanged";
    for (const LinesCounted& lines : lines_without_change(counts)) {
        if (lines.count != 0) {
            out += ", ";
            append_number(out, lines.count);
            out += ' ';
            out += change_word(lines.change);
        }
    }
    // Shown as "0 not compared" when a place was not searched but no archive was affected; left
    // out only when all three counts are 0.
    if (counts.places_not_searched != 0 || counts.places_not_searched_then != 0 || counts.not_compared != 0) {
        out += ", ";
        append_number(out, counts.not_compared);
        out += " not compared";
    }
}

void append_summary_line(std::string& out, const ScanTotals& totals, double seconds, OutputForm form) {
    char time[32];
    // Three decimals, so 1.23456 becomes "1.235"; snprintf cuts off what does not fit and still
    // ends the text. Both summaries take the time as this finished text.
    std::snprintf(time, sizeof time, "%.3f", seconds);
    switch (form) {
    case OutputForm::text:
    // CSV has no summary row of its own and gets the same sentence as text.
    case OutputForm::csv:
        append_text_summary(out, totals, time);
        return;
    case OutputForm::json:
        append_json_summary(out, totals, time);
        return;
    }
}
