// SPDX-License-Identifier: MIT
#include "catalog_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>

#include "result_lines.h"

namespace {

// The items the comparison takes, in the order of CatalogReading::csv_columns. Every
// catalogue has those before REASON; one written before reasons were lacks that, and
// a CSV cut down by hand may lack the information header's marks.
enum Item : std::size_t { PATH, STATUS, MESSAGE, FILE_SIZE, DISK_KEY, REASON, HEADER_CRC, CREATED_STAMP, ITEM_COUNT };
static_assert(ITEM_COUNT == std::tuple_size_v<decltype(CatalogReading::csv_columns)>, "a column for each item");
constexpr std::string_view ITEM_NAMES[ITEM_COUNT] = {"path",     "status", "message",    "file_size",
                                                     "disk_key", "reason", "header_crc", "created_stamp"};

// Where a CSV catalogue has no column for an item.
constexpr std::size_t NO_COLUMN = std::numeric_limits<std::size_t>::max();

// What one line gives, before it joins the records.
struct LineItems {
    std::array<bool, ITEM_COUNT> seen{};
    std::string path;     // as a text line shows it
    std::string message;  // as a text line shows it
    std::string reason;   // as a text line shows it
    std::uint8_t status = 0;
    std::uint64_t file_size = 0;
    bool keyed = false;
    DiskKey key{};
    HeaderMark header;
};

std::string line_error(std::uint32_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

int hex_digit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }

bool parse_status(std::string_view digits, std::uint8_t& status) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value > 255 ||
        (digits.size() > 1 && digits[0] == '0')) {
        return false;
    }
    status = static_cast<std::uint8_t>(value);
    return true;
}

bool parse_size(std::string_view digits, std::uint64_t& size) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    return !digits.empty() && error == std::errc{} && end == digits.data() + digits.size() &&
           (digits.size() == 1 || digits[0] != '0');
}

// Four uppercase hexadecimal digits, as the catalogue writes a CRC.
bool parse_crc(std::string_view text, std::uint16_t& crc) {
    unsigned value = 0;
    for (const char c : text) {
        const int digit = c >= 'A' && c <= 'F' ? c - 'A' + 10 : hex_digit(c);
        if (digit < 0 || (c >= 'a' && c <= 'f')) {
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    crc = static_cast<std::uint16_t>(value);
    return text.size() == 4;
}

bool parse_stamp(std::string_view digits, std::int32_t& stamp) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), stamp);
    return !digits.empty() && error == std::errc{} && end == digits.data() + digits.size();
}

bool parse_key(std::string_view text, DiskKey& key) {
    if (text.size() != DISK_KEY_TEXT_LENGTH) {
        return false;
    }
    for (std::size_t index = 0; index < key.bytes.size(); ++index) {
        const int high = hex_digit(text[2 * index]);
        const int low = hex_digit(text[2 * index + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        key.bytes[index] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// A text a text line or a CSV cell holds: its escapes are taken as they are, and no
// control byte stands bare.
bool is_line_text(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The bytes that end a run of plain bytes in a JSON string: quote, backslash and control bytes.
constexpr std::array<bool, 256> ENDS_A_RUN = [] {
    std::array<bool, 256> ends{};
    for (std::size_t byte = 0; byte < 0x20; ++byte) {
        ends[byte] = true;
    }
    ends['"'] = true;
    ends['\\'] = true;
    return ends;
}();

// One JSON Lines object as QaxScan writes it: no blanks, strings with the escapes
// append_json_string writes, numbers, null and arrays of strings as values.
class JsonLine {
public:
    explicit JsonLine(std::string_view text) : text_(text) {}

    bool read(LineItems& items) {
        if (!take('{')) {
            return false;
        }
        if (take('}')) {
            return at_end();
        }
        do {
            std::string_view name;
            if (!member_name(name) || !take(':') || !member(name, items)) {
                return false;
            }
        } while (take(','));
        return take('}') && at_end();
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;

    bool at_end() const { return at_ == text_.size(); }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool take(std::string_view word) {
        if (text_.substr(at_).starts_with(word)) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    // Two small hexadecimal digits, as the escapes have them.
    bool hex_byte(unsigned char& byte) {
        if (at_ + 2 > text_.size() || hex_digit(text_[at_]) < 0 || hex_digit(text_[at_ + 1]) < 0) {
            return false;
        }
        byte = static_cast<unsigned char>(hex_digit(text_[at_]) * 16 + hex_digit(text_[at_ + 1]));
        at_ += 2;
        return true;
    }

    // Reads a string, appending its bytes to `bytes` unless it is null.
    bool string(std::string* bytes) {
        if (!take('"')) {
            return false;
        }
        for (;;) {
            // The bytes up to the next quote, backslash or control byte, at once.
            const std::size_t start = at_;
            while (at_ < text_.size() && !ENDS_A_RUN[static_cast<unsigned char>(text_[at_])]) {
                ++at_;
            }
            if (bytes != nullptr) {
                bytes->append(text_.substr(start, at_ - start));
            }
            if (at_ == text_.size()) {
                return false;
            }
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                return false;
            }
            unsigned char byte = 0;
            if (take('"') || take('\\')) {
                byte = static_cast<unsigned char>(text_[at_ - 1]);
            } else if (take('n')) {
                byte = '\n';
            } else if (take('t')) {
                byte = '\t';
            } else if (take('r')) {
                byte = '\r';
            } else if (!(take("u00") && hex_byte(byte) && byte < 0x20) &&
                       // A byte that is no part of valid UTF-8, as it was.
                       !(take("udc") && hex_byte(byte) && byte >= 0x80)) {
                return false;
            }
            if (bytes != nullptr) {
                bytes->push_back(static_cast<char>(byte));
            }
        }
    }

    // A member's name: QaxScan's names need no escape.
    bool member_name(std::string_view& name) {
        if (!take('"')) {
            return false;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !ENDS_A_RUN[static_cast<unsigned char>(text_[at_])]) {
            ++at_;
        }
        name = text_.substr(start, at_ - start);
        return take('"');
    }

    bool number(std::string_view& digits) {
        const std::size_t start = at_;
        take('-');
        const auto digit_run = [&] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ > first;
        };
        if (!digit_run() || (take('.') && !digit_run())) {
            return false;
        }
        digits = text_.substr(start, at_ - start);
        return true;
    }

    bool value() {
        std::string_view digits;
        if (take("null")) {
            return true;
        }
        if (take('[')) {
            if (take(']')) {
                return true;
            }
            do {
                if (!string(nullptr)) {
                    return false;
                }
            } while (take(','));
            return take(']');
        }
        return at_ < text_.size() && text_[at_] == '"' ? string(nullptr) : number(digits);
    }

    bool member(std::string_view name, LineItems& items) {
        const auto item = std::find(std::begin(ITEM_NAMES), std::end(ITEM_NAMES), name);
        if (item == std::end(ITEM_NAMES)) {
            return value();
        }
        const auto index = static_cast<std::size_t>(item - std::begin(ITEM_NAMES));
        if (items.seen[index]) {
            return false;
        }
        items.seen[index] = true;
        std::string bytes;
        std::string_view digits;
        switch (index) {
        case PATH:
        case MESSAGE:
        case REASON:
            if (!string(&bytes)) {
                return false;
            }
            append_escaped_text(index == PATH ? items.path : index == MESSAGE ? items.message : items.reason, bytes);
            return true;
        case STATUS:
            return number(digits) && parse_status(digits, items.status);
        case FILE_SIZE:
            return number(digits) && parse_size(digits, items.file_size);
        case HEADER_CRC:
        case CREATED_STAMP:
            if (take("null")) {
                items.seen[index] = false;
                return true;
            }
            return index == HEADER_CRC ? string(&bytes) && parse_crc(bytes, items.header.crc)
                                       : number(digits) && parse_stamp(digits, items.header.created);
        default:
            break;
        }
        if (take("null")) {
            return true;
        }
        items.keyed = string(&bytes) && parse_key(bytes, items.key);
        return items.keyed;
    }
};

// Splits a CSV row as QaxScan writes it into its cells, unquoted: a cell holding a
// comma or a quote is quoted, its quotes doubled; no cell holds a line end.
bool split_csv_row(std::string_view line, std::vector<std::string>& cells) {
    cells.clear();
    std::size_t at = 0;
    for (;;) {
        std::string& cell = cells.emplace_back();
        if (at < line.size() && line[at] == '"') {
            ++at;
            for (;;) {
                if (at == line.size()) {
                    return false;
                }
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        cell += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                cell += line[at++];
            }
            if (cell.find_first_of(",\"") == std::string::npos) {
                return false;
            }
        } else {
            const std::size_t end = std::min(line.find(',', at), line.size());
            cell.assign(line.substr(at, end - at));
            if (cell.find('"') != std::string::npos) {
                return false;
            }
            at = end;
        }
        if (at == line.size()) {
            return true;
        }
        if (line[at] != ',') {
            return false;
        }
        ++at;
    }
}

bool read_csv_header(CatalogReading& reading, std::string_view line, std::string& error) {
    std::vector<std::string> names;
    if (!split_csv_row(line, names)) {
        error = line_error(1, "not a catalogue: neither a JSON object nor a CSV header row");
        return false;
    }
    for (std::size_t item = 0; item < ITEM_COUNT; ++item) {
        const auto found = std::find(names.begin(), names.end(), ITEM_NAMES[item]);
        if (found == names.end() && item >= REASON) {
            reading.csv_columns[item] = NO_COLUMN;
            continue;
        }
        if (found == names.end() || std::find(found + 1, names.end(), ITEM_NAMES[item]) != names.end()) {
            error = line_error(1, std::string("not a catalogue: the header row has no column ") +
                                      std::string(ITEM_NAMES[item]) + (found == names.end() ? "" : " alone"));
            return false;
        }
        reading.csv_columns[item] = static_cast<std::size_t>(found - names.begin());
    }
    reading.csv = true;
    reading.csv_cells = names.size();
    return true;
}

bool read_csv_row(const CatalogReading& reading, std::string_view line, LineItems& items) {
    std::vector<std::string> cells;
    if (!split_csv_row(line, cells) || cells.size() != reading.csv_cells) {
        return false;
    }
    const auto cell = [&](Item item) -> const std::string& { return cells[reading.csv_columns[item]]; };
    const auto has = [&](Item item) { return reading.csv_columns[item] != NO_COLUMN && !cell(item).empty(); };
    items.seen = {true, true, true, has(FILE_SIZE), has(DISK_KEY), true, has(HEADER_CRC), has(CREATED_STAMP)};
    items.path = cell(PATH);
    items.message = cell(MESSAGE);
    if (reading.csv_columns[REASON] != NO_COLUMN) {
        items.reason = cell(REASON);
    }
    items.keyed = items.seen[DISK_KEY] && parse_key(cell(DISK_KEY), items.key);
    return is_line_text(items.path) && is_line_text(items.message) && is_line_text(items.reason) &&
           parse_status(cell(STATUS), items.status) &&
           (!items.seen[FILE_SIZE] || parse_size(cell(FILE_SIZE), items.file_size)) &&
           (!items.seen[DISK_KEY] || items.keyed) &&
           (!items.seen[HEADER_CRC] || parse_crc(cell(HEADER_CRC), items.header.crc)) &&
           (!items.seen[CREATED_STAMP] || parse_stamp(cell(CREATED_STAMP), items.header.created));
}

static_assert(sizeof(void*) != 8 || sizeof(CatalogRecord) == 56, "the manual page tells a record's size");

void add_record(CatalogRecords& records, std::string_view path, std::string_view message, std::string_view reason,
                std::uint8_t status, const DiskKey* key, std::uint64_t file_size, HeaderMark header, std::uint32_t line,
                bool place_not_searched) {
    CatalogRecord record{
        records.texts.size(),
        static_cast<std::uint32_t>(path.size()),
        static_cast<std::uint32_t>(message.size() + (reason.empty() ? 0 : 1 + reason.size())),
        key != nullptr ? *key : DiskKey{},
        key != nullptr ? file_size : 0,
        line,
        header.read ? header : HeaderMark{},
        status,
        key != nullptr,
        place_not_searched,
        status == static_cast<std::uint8_t>(ExitStatus::cannot_open_archive) && is_not_an_archive_message(message)};
    records.texts += path;
    records.texts += message;
    if (!reason.empty()) {
        records.texts += '\t';
        records.texts += reason;
    }
    records.records.push_back(record);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Skips the run of separators at `at` in `path`; true when there was one.
bool skip_separators(std::string_view path, std::size_t& at) {
    const std::size_t start = at;
    while (at < path.size() && is_separator(path[at])) {
        ++at;
    }
    return at > start;
}

// The next byte of `path` from `at` as the comparison sees it: a run of separators as
// one '/', a "." name with the separators after it dropped, since "./d" and "d/./x"
// name the places "d" and "d/x" do; -1 at the end. `at_name` tells that `at` is where
// a name begins.
int next_path_byte(std::string_view path, std::size_t& at, bool& at_name) {
    while (at_name && at + 1 < path.size() && path[at] == '.' && is_separator(path[at + 1])) {
        ++at;
        skip_separators(path, at);
    }
    if (skip_separators(path, at)) {
        at_name = true;
        return '/';
    }
    at_name = false;
    return at == path.size() ? -1 : static_cast<unsigned char>(path[at++]);
}

// `path` as the place it names where "/" alone separates, as on POSIX, where "\" is a
// character of a name: runs of "/" as one, "." names before one dropped.
std::string place_where_slash_alone_separates(std::string_view path) {
    std::string place;
    bool at_name = true;
    for (std::size_t at = 0; at < path.size();) {
        if (at_name && path[at] == '.' && at + 1 < path.size() && path[at + 1] == '/') {
            ++at;
        } else if (path[at] == '/') {
            place += '/';
            at_name = true;
        } else {
            place += path[at];
            at_name = false;
            ++at;
            continue;
        }
        while (at < path.size() && path[at] == '/') {
            ++at;
        }
    }
    return place;
}

}  // namespace

bool is_place_not_searched_message(std::string_view message) {
    return message.starts_with(UNREADABLE_DIRECTORY_MESSAGE) || message.starts_with(PARTLY_READ_DIRECTORY_MESSAGE) ||
           message.starts_with(NOT_SEARCHED_MESSAGE);
}

bool is_not_an_archive_message(std::string_view message) {
    return message == LINK_TO_DIRECTORY_MESSAGE || message == DIRECTORY_LOOP_MESSAGE || message == NOT_A_REGULAR_FILE;
}

std::string_view record_path(const CatalogRecords& records, const CatalogRecord& record) {
    return std::string_view(records.texts).substr(record.text_offset, record.path_length);
}

namespace {

// The message and the reason after it.
std::string_view record_verdict(const CatalogRecords& records, const CatalogRecord& record) {
    return std::string_view(records.texts).substr(record.text_offset + record.path_length, record.verdict_length);
}

}  // namespace

std::string_view record_message(const CatalogRecords& records, const CatalogRecord& record) {
    const std::string_view verdict = record_verdict(records, record);
    return verdict.substr(0, verdict.find('\t'));
}

std::string_view record_reason(const CatalogRecords& records, const CatalogRecord& record) {
    const std::string_view verdict = record_verdict(records, record);
    const std::size_t tab = verdict.find('\t');
    return tab == std::string_view::npos ? std::string_view() : verdict.substr(tab + 1);
}

void add_scanned_record(CatalogRecords& records, std::string_view path, ExitStatus status, std::string_view message,
                        std::string_view reason, const DiskKey* key, std::uint64_t file_size, HeaderMark header,
                        bool place_not_searched, std::uint32_t place) {
    std::string escaped;
    append_escaped_text(escaped, path);
    const std::size_t path_length = escaped.size();
    append_escaped_text(escaped, message);
    const std::size_t message_end = escaped.size();
    append_escaped_text(escaped, reason);
    const std::string_view texts = escaped;
    add_record(records, texts.substr(0, path_length), texts.substr(path_length, message_end - path_length),
               texts.substr(message_end), static_cast<std::uint8_t>(status), key, file_size, header, place,
               place_not_searched);
}

int compare_catalog_paths(std::string_view a, std::string_view b) {
    // Up to the first byte that differs the paths agree; the walk starts at the run
    // of separators before the name that holds it, where both stand alike.
    std::size_t start = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin())
            .first -
        a.begin());
    while (start > 0 && !is_separator(a[start - 1])) {
        --start;
    }
    while (start > 0 && is_separator(a[start - 1])) {
        --start;
    }
    std::size_t at_a = start;
    std::size_t at_b = start;
    bool name_a = start == 0;
    bool name_b = start == 0;
    for (;;) {
        const int byte_a = next_path_byte(a, at_a, name_a);
        const int byte_b = next_path_byte(b, at_b, name_b);
        if (byte_a != byte_b) {
            return byte_a < byte_b ? -1 : 1;
        }
        if (byte_a == -1) {
            return 0;
        }
    }
}

bool lies_under(std::string_view place, std::string_view path) {
    std::size_t at_place = 0;
    std::size_t at_path = 0;
    bool name_place = true;
    bool name_path = true;
    int last = -1;
    for (int byte = next_path_byte(place, at_place, name_place); byte != -1;
         byte = next_path_byte(place, at_place, name_place)) {
        if (next_path_byte(path, at_path, name_path) != byte) {
            return false;
        }
        last = byte;
    }
    if (last != '/' && next_path_byte(path, at_path, name_path) != '/') {
        return false;
    }
    return next_path_byte(path, at_path, name_path) != -1;
}

void sort_by_path(CatalogRecords& records) {
    const auto path_less = [&records](const CatalogRecord& a, const CatalogRecord& b) {
        return compare_catalog_paths(record_path(records, a), record_path(records, b)) < 0;
    };
    // A catalogue and a scan come in this order already.
    if (!std::is_sorted(records.records.begin(), records.records.end(), path_less)) {
        std::stable_sort(records.records.begin(), records.records.end(), path_less);
    }
}

bool read_catalog_line(CatalogReading& reading, std::string_view line, std::string& error) {
    if (reading.lines == std::numeric_limits<std::uint32_t>::max()) {
        error = line_error(reading.lines, "too many lines for a catalogue");
        return false;
    }
    ++reading.lines;
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (reading.lines == 1 && !line.starts_with('{')) {
        return read_csv_header(reading, line, error);
    }
    LineItems items;
    const bool read = reading.csv ? read_csv_row(reading, line, items) : JsonLine(line).read(items);
    if (!read) {
        error = line_error(reading.lines,
                           reading.csv ? "not a row of a catalogue in CSV" : "not a line of a catalogue in JSON Lines");
        return false;
    }
    for (const Item item : {PATH, STATUS, MESSAGE}) {
        if (!items.seen[item]) {
            error = line_error(reading.lines, std::string("no ") + std::string(ITEM_NAMES[item]));
            return false;
        }
    }
    // An OK archive's header was read, so a catalogue lists its items; a list of
    // verdicts alone is no catalogue to compare with.
    if (items.status == 0 && !items.seen[FILE_SIZE]) {
        error = line_error(reading.lines, "an OK archive without its items: not written by QaxScan --catalog");
        return false;
    }
    if (items.path.empty() || items.path.size() > std::numeric_limits<std::uint32_t>::max() ||
        items.message.size() + items.reason.size() >= std::numeric_limits<std::uint32_t>::max()) {
        error = line_error(reading.lines, "no path");
        return false;
    }
    CatalogRecords& records = reading.records;
    if (records.records.empty() && reading.expected_bytes > 0) {
        // A sixteenth more, for lines longer than the first.
        const std::uint64_t expected = reading.expected_bytes / (line.size() + 1) * 17 / 16 + 1;
        // A size that promises more than memory holds leaves the room to grow as lines come.
        try {
            if (expected < std::numeric_limits<std::uint32_t>::max()) {
                records.records.reserve(static_cast<std::size_t>(expected));
                records.texts.reserve(static_cast<std::size_t>(expected * (items.path.size() + items.message.size())));
            }
        } catch (const std::bad_alloc&) {
        }
    }
    // A catalogue that holds the header's CRC but not its time, or the other way, marks nothing.
    items.header.read = items.seen[HEADER_CRC] && items.seen[CREATED_STAMP];
    add_record(records, items.path, items.message, items.reason, items.status, items.keyed ? &items.key : nullptr,
               items.file_size, items.header, reading.lines,
               items.status != 0 && is_place_not_searched_message(items.message));
    return true;
}

bool finish_catalog_reading(CatalogReading& reading, bool cut_short, std::string& error) {
    if (reading.lines == 0) {
        error = line_error(1, "the file is empty: no catalogue");
        return false;
    }
    if (cut_short) {
        error = line_error(reading.lines, "no line end: the file is cut short");
        return false;
    }
    CatalogRecords& records = reading.records;
    // Kept through the whole scan: no room to spare.
    records.records.shrink_to_fit();
    records.texts.shrink_to_fit();
    sort_by_path(records);
    for (std::size_t index = 1; index < records.records.size(); ++index) {
        const CatalogRecord& first = records.records[index - 1];
        const CatalogRecord& again = records.records[index];
        // Paths that differ only where one has a backslash and the other "/" are two
        // places on POSIX (d\x a name, d/x a name in d): only a system where the
        // backslash is a character of a name writes both.
        const std::string_view path = record_path(records, first);
        const std::string_view path_again = record_path(records, again);
        if (compare_catalog_paths(path, path_again) == 0 &&
            place_where_slash_alone_separates(path) == place_where_slash_alone_separates(path_again)) {
            error = line_error(std::max(first.line, again.line),
                               "the path " + std::string(record_path(records, again)) + " is listed on line " +
                                   std::to_string(std::min(first.line, again.line)) + " already");
            return false;
        }
    }
    return true;
}

bool read_catalog(std::string_view text, CatalogRecords& records, std::string& error) {
    CatalogReading reading;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            break;
        }
        if (!read_catalog_line(reading, text.substr(0, end), error)) {
            return false;
        }
        text.remove_prefix(end + 1);
    }
    if (!text.empty()) {
        ++reading.lines;
    }
    if (!finish_catalog_reading(reading, !text.empty(), error)) {
        return false;
    }
    records = std::move(reading.records);
    return true;
}
